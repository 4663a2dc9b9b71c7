/*
 * Tests how the "renderer" manifest command builds, configures and starts the application's
 * renderer, and what follows when it fails. `RendererApp` replaces the renderer with a
 * `RecordingRenderer` that the tests can inspect, and it can be told to make none or to fail
 * initialization. `ApplicationOpenGL` runs the engine's own OpenGL renderer on a window layer that
 * the test starts either with a window or headless. Each test builds its manifest from command
 * strings and checks the application's state, its reports and its log text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <boost/make_shared.hpp>

#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/framework/Message.h"
#include "engine/framework/MessageSender.h"
#include "engine/framework/TaskRender.h"
#include "engine/framework/TaskManager.h"
#include "engine/graphics/ImageManager.h"
#include "engine/graphics/RendererOpenGL.h"
#include "engine/io/PropertyNode.h"
#include "platform/win32/Win32Layer.h"
#include "tests/framework/ApplicationFixture.h"
#include "tests/support/KeepGLDriver.h"
#include "tests/support/RecordingRenderer.h"
#include "tests/support/ReportCapture.h"

namespace {

using KX2Test::RecordingRenderer;

// Makes a recording renderer for the command "renderer".
class RendererApp : public KX2Test::FolderApplication {
public:
    using FolderApplication::FolderApplication;

    // Stores the flag the command passed, so tests can see whether win_opengl reached the
    // application. The flag is stored even when no renderer is made.
    boost::shared_ptr<KX2::Renderer> CreateRenderer(bool openGL) override {
        m_AskedForOpenGL = openGL;
        // An empty pointer makes the application run without a renderer, which the no-renderer
        // test relies on.
        if (m_MakesNone) return boost::shared_ptr<KX2::Renderer>();
        // The image manager and game window are whatever earlier commands made, and may be empty
        // when the manifest has no such command.
        m_Recording.reset(new RecordingRenderer(m_ImageManager, m_GameWindow, 800, 600));
        // The result is copied before the renderer is returned, so the application's initialize
        // call already sees the value the test chose.
        m_Recording->m_InitializeResult = m_InitializeResult;
        return m_Recording;
    }

    // Keeps its own reference to the last renderer made, so tests can compare it with
    // GetRenderer() and read its recorded state.
    boost::shared_ptr<RecordingRenderer> m_Recording;
    int32_t m_InitializeResult = 0;
    bool m_AskedForOpenGL = false;
    bool m_MakesNone = false;
};

class ApplicationRenderer : public KX2Test::ApplicationFixture<RendererApp> {};

const char* const kLog = "<C name=\"log\" priority=\"info\" output=\"file\"/>";

// Each case gives the command's extra attributes and what should follow: whether OpenGL was asked
// for, always-pad, and the vertex and index buffer sizes. With no attributes the buffers hold
// 40000 and 60000 elements, and vertices="3" gives 3 and 4.
TEST_F(ApplicationRenderer, CommandReadsItsProperties) {
    struct Case {
        const char* attributes;
        bool openGL, alwaysPad;
        int32_t vertices, indices;
    };
    const Case cases[] = {
        {"", false, true, 40000, 60000},
        {" vertices=\"3\"", false, true, 3, 4},
        {" win_opengl=\"true\" alwayspad=\"false\"", true, false, 40000, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // A fresh fixture for each case, so no renderer or state carries over from the case
        // before.
        TearDown();
        SetUp();
        StartUp(std::string("<C name=\"application\" widescreencontent=\"true\"/><C name=\"renderer\"") +
                c.attributes + "/>");
        ASSERT_TRUE(m_App->m_Recording);
        EXPECT_EQ(m_App->GetRenderer(), m_App->m_Recording);
        EXPECT_EQ(m_App->m_AskedForOpenGL, c.openGL);
        EXPECT_EQ(m_App->m_Recording->IsAlwaysPad(), c.alwaysPad);
        // widescreencontent is set on the "application" command and is expected to reach the
        // renderer.
        EXPECT_TRUE(m_App->m_Recording->IsWidescreenContent());
        EXPECT_EQ(m_App->m_Recording->GetVertexBuffer()->GetElementCount(), c.vertices);
        EXPECT_EQ(m_App->m_Recording->GetIndexBuffer()->GetElementCount(), c.indices);
        EXPECT_TRUE(m_App->IsRunning());
    }
}

// A renderer that is not made is not a failure: start-up goes on, and the log says why no renderer
// exists.
TEST_F(ApplicationRenderer, AGameWithoutARendererStartsAndSaysSo) {
    m_App->m_MakesNone = true;
    StartUp(std::string(kLog) + "<C name=\"renderer\"/><C name=\"imagemanager\"/>");
    EXPECT_FALSE(m_App->GetRenderer());
    EXPECT_TRUE(m_App->IsRunning());
    EXPECT_NE(LogText().find("Command \"renderer\": the application made no renderer"), std::string::npos);
}

// An initialize result of 1 must end start-up at the renderer command. The image manager command
// after it is never run, and exactly one ERROR_DETECTED report carries the message for code 1.
TEST_F(ApplicationRenderer, FailedInitializeStopsTheStartUp) {
    m_App->m_InitializeResult = 1;
    KX2Test::ExpectReports reports;
    StartUp(std::string(kLog) + "<C name=\"renderer\"/><C name=\"imagemanager\"/>");
    EXPECT_FALSE(m_App->IsRunning());
    EXPECT_FALSE(m_App->GetImageManager()) << "the manifest stops at the failed command";
    ASSERT_EQ(reports.CountOf("ERROR_DETECTED"), 1u);
    EXPECT_EQ(reports.Reports()[0].message, "Unknown error. [1].");
    EXPECT_NE(LogText().find("Graphics initialization failed: Unknown error. [1]."), std::string::npos) << LogText();
}

// Runs a failing initialization first, then a working one. "Image" and "Font" objects can be made
// only when initialization succeeded, while "Mask" can be made in both runs.
TEST_F(ApplicationRenderer, PictureAndFontResourcesExistOnceTheRendererDoes) {
    for (int32_t initializeResult : {1, 0}) {
        SCOPED_TRACE(initializeResult);
        TearDown();
        SetUp();
        m_App->m_InitializeResult = initializeResult;
        KX2Test::ExpectReports reports;
        StartUp("<C name=\"renderer\"/>");
        for (const char* kind : {"Image", "Font", "Mask"}) {
            KX2::PropertyNode node("ID", kind);
            const bool made = static_cast<bool>(m_App->GetObjectFactory()->CreateSharedObject(&node));
            EXPECT_EQ(made, initializeResult == 0 || std::string(kind) == "Mask") << kind;
        }
    }
}

TEST_F(ApplicationRenderer, ConnectRunsTheImageManagerAndDeliversMessagesToTheRenderer) {
    // The image manager command comes before the renderer command, so the renderer is built with
    // it.
    StartUp("<C name=\"taskmanager\"/><C name=\"imagemanager\"/><C name=\"renderer\"/>");
    ASSERT_TRUE(m_App->GetImageManager());
    EXPECT_EQ(m_App->m_Recording->GetImageManager(), m_App->GetImageManager());
    // Connect registers the image manager and the render task. Both are checked before any
    // messages are sent.
    m_App->Connect();
    EXPECT_TRUE(m_App->GetImageManager()->IsRegistered());
    ASSERT_TRUE(m_App->GetTaskRender());
    EXPECT_TRUE(m_App->GetTaskRender()->IsRegistered());
    // Drains the calls recorded during start-up, so the next check sees only what MSG_RESTORED
    // caused.
    m_App->m_Recording->TakeCalls();
    m_App->GetMessageSender()->SendMessage(KX2::Message(KX2::MSG_RESTORED));
    EXPECT_EQ(m_App->m_Recording->TakeCalls(), std::vector<std::string>({"reset"}));
    m_App->GetMessageSender()->SendMessage(KX2::Message(KX2::MSG_CURSOR_CHANGED));
    // A cursor change only marks the device lost here; the reset itself waits for the render
    // task's next frame.
    EXPECT_TRUE(m_App->m_Recording->IsDeviceLost()) << "the render task resets the device with the next frame";

    const boost::shared_ptr<KX2::ImageData> data = m_App->m_Recording->CreateImageDataManaged("kept", 4, 4, false);
    const boost::weak_ptr<RecordingRenderer> renderer = m_App->m_Recording;
    // Drops the test's strong reference, so the application holds the only one and expiry shows
    // that clean-up let the renderer go.
    m_App->m_Recording.reset();
    m_App->Cleanup();
    EXPECT_EQ(static_cast<KX2Test::MemoryImageData&>(*data).m_Releases, 1) << "clean-up releases all image data";
    EXPECT_TRUE(renderer.expired()) << "the renderer and its main context do not keep each other";
}

// The engine's own renderers on a window layer of the test's choice.
class ApplicationOpenGL : public KX2Test::ApplicationFixture<KX2Test::FolderApplication> {
protected:
    // The layer's log is discarded. headless selects a layer without a window that OpenGL can use.
    void StartLayer(bool headless) {
        Win32Layer::SetLogSink([](Win32Layer::LogLevel, const std::string&) {});
        Win32Layer::Options options;
        options.headless = headless;
        Win32Layer::Initialize(options);
    }
    // The application is cleaned up while the window layer still exists; only then is the layer
    // shut down and its log sink removed.
    void TearDown() override {
        m_App->Cleanup();
        KX2Test::KeepGLDriverLoaded();
        Win32Layer::Shutdown();
        Win32Layer::SetLogSink(nullptr);
        ApplicationFixture::TearDown();
    }
    // A 64x48 windowed game window comes first, because the OpenGL renderer needs the window to
    // exist.
    static constexpr const char* kCommands =
        "<C name=\"gamewindow\" width=\"64\" height=\"48\" fullscreen=\"false\"/>"
        "<C name=\"renderer\" win_opengl=\"true\"/><C name=\"imagemanager\"/>";
};

TEST_F(ApplicationOpenGL, WinOpenGLSelectsTheOpenGLRenderer) {
    const char* display = std::getenv("DISPLAY");
    // A layer with a window needs an X display, so without DISPLAY the test is skipped rather than
    // failed.
    if (!display || !*display) GTEST_SKIP() << "needs an X display";
    StartLayer(false);
    StartUp(std::string(kLog) + kCommands);
    EXPECT_TRUE(dynamic_cast<KX2::RendererOpenGL*>(m_App->GetRenderer().get()));
    EXPECT_TRUE(m_App->GetRenderer()->IsInitialized());
    EXPECT_TRUE(m_App->IsRunning());
    EXPECT_TRUE(m_App->GetImageManager());
}

// With a headless layer the OpenGL renderer logs that the window has no pixel format. Its
// initialization fails with code 1, which is reported once, and start-up stops before the image
// manager.
TEST_F(ApplicationOpenGL, WithoutAnOpenGLWindowTheStartUpStops) {
    StartLayer(true);
    KX2Test::ExpectReports reports;
    StartUp(std::string(kLog) + kCommands);
    EXPECT_FALSE(m_App->IsRunning());
    EXPECT_FALSE(m_App->GetImageManager()) << "the manifest stops at the failed command";
    EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 1u);
    EXPECT_NE(LogText().find("[RendererOpenGL] The window has no OpenGL pixel format"), std::string::npos);
    EXPECT_NE(LogText().find("Graphics initialization failed: Unknown error. [1]."), std::string::npos) << LogText();
}

}  // namespace
