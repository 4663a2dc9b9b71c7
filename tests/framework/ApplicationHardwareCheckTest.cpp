/*
 * Runs the engine's hardware check through full start-ups on simulated machines and checks what it
 * logs and shows. Each case resets the fixture and makes both the Win32 and Direct3D 9 layers
 * headless with a chosen display depth and adapter list. It then writes a manifest that loads a
 * string table and runs "hardwarecheck" just before "gametree", and reads the global log. A
 * failing check must stop the run before the game tree exists, log its stage and code, and show a
 * dialog text built from the strings file. A passing check lets start-up go on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/HardwareCheck.h"
#include "platform/d3d9/D3D9Layer.h"
#include "platform/win32/Win32Layer.h"
#include "tests/framework/ApplicationFixture.h"
#include "tests/support/ReportCapture.h"

namespace {

// The texts the check's dialog is built from. The shown texts in the cases join a stage text, a
// blank line, the help text and the code: "No driver." + "\n\n" + "Update the driver. Code:" + "
// ND".
const char* const kStrings =
    "<root>"
    "<String id=\"CTEXT_ERROR\">Cannot start</String>"
    "<String id=\"CTEXT_ERROR_HELP\">Update the driver. Code:</String>"
    "<String id=\"CTEXT_ERROR_NO_DRIVER\">No driver.</String>"
    "<String id=\"CTEXT_ERROR_WRONG_DIRECTX\">No graphics system.</String>"
    "<String id=\"CTEXT_ERROR_NO_HARDWARESUPPORT\">Card too old.</String>"
    "<String id=\"CTEXT_ERROR_WRONG_DRIVER\">Driver broken.</String>"
    "</root>";

// Commands every case runs before the check: a file log at info level, so LogText has something to
// read; the basic properties; and a data manager loading strings.xml, which the dialog texts come
// from.
const char* const kStartUp =
    "<C name=\"log\" priority=\"info\" output=\"file\"/><C name=\"basicproperties\"/>"
    "<C name=\"datamanager\"><Vector id=\"files\"><F file=\"strings.xml\"/></Vector></C>";

// One adapter that passes every stage: a 1024x768 desktop at 60 Hz in a 32-bit format, which is
// also its only display mode. Each failing case changes one field of a copy.
D3D9Layer::Adapter Good() {
    D3D9Layer::Adapter adapter;
    adapter.desktopMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    adapter.modes.push_back(adapter.desktopMode);
    return adapter;
}

class ApplicationHardwareCheck : public KX2Test::ApplicationFixture<KX2Test::FolderApplication> {
protected:
    // The base SetUp has to run first, because it creates the data folder that strings.xml is
    // written into.
    void SetUp() override {
        ApplicationFixture::SetUp();
        Write("strings.xml", kStrings);
        D3D9Layer::SetLogSink([](D3D9Layer::LogLevel, const std::string&) {});
    }
    // After the base has dropped the application and the log, the layers are set back to their
    // defaults, so the next case or test starts from a fresh machine.
    void TearDown() override {
        ApplicationFixture::TearDown();
        Win32Layer::Shutdown();
        D3D9Layer::SetOptions(D3D9Layer::Options());
        D3D9Layer::SetLogSink(nullptr);
    }
    // Both layers headless: a display of that many bits a pixel (0: none) and these adapters.
    static void Machine(int bitsPerPixel, const std::vector<D3D9Layer::Adapter>& adapters,
                        D3D9Layer::Options options = D3D9Layer::Options()) {
        // Shutting down first means a machine made by an earlier case is replaced.
        Win32Layer::Shutdown();
        Win32Layer::Options windows;
        windows.headless = true;
        windows.headlessBitsPerPixel = bitsPerPixel;
        Win32Layer::Initialize(windows);
        options.headless = true;
        options.adapters = adapters;
        // An empty list also sets the no-adapters flag, which is how the "no adapter" case is
        // made.
        options.noAdapters = adapters.empty();
        D3D9Layer::SetOptions(options);
    }
};

TEST_F(ApplicationHardwareCheck, CodesOfEachStage) {
    D3D9Layer::Options noEntry;
    noEntry.entryPointAvailable = false;
    D3D9Layer::Options noObject;
    noObject.createFails = true;
    D3D9Layer::Options noLibrary;
    noLibrary.libraryAvailable = false;
    D3D9Layer::Options smallBudget;
    // A video memory budget of 1,048,576 bytes. With buffering it fails at the render-target stage
    // (WD1); without buffering the same machine passes.
    smallBudget.videoMemoryBytes = 1u << 20;
    D3D9Layer::Adapter noCaps = Good();
    noCaps.capsFail = true;
    D3D9Layer::Adapter small = Good();
    small.maxTextureWidth = 512;
    D3D9Layer::Adapter palette = Good();
    palette.desktopMode.Format = D3DFMT_P8;
    D3D9Layer::Adapter noTargets = Good();
    noTargets.renderTargetFormat = false;
    D3D9Layer::Adapter noDevice = Good();
    noDevice.createDeviceFails = true;
    // The bits field is the display depth. The buffering field adds using_buffering to the check's
    // command. The shown field only has to be a part of the dialog text.
    struct Case {
        const char* name;
        int bits;
        std::vector<D3D9Layer::Adapter> adapters;
        D3D9Layer::Options options;
        bool buffering;
        const char* logged;  // null: the check passes
        const char* shown;
    };
    // In "the furthest adapter counts", the small adapter stops at stage 6 and noDevice stops at
    // stage 9. The reported code is HS9, the stage reached by the adapter that got furthest.
    const Case cases[] = {
        {"a working machine", 32, {Good()}, {}, true, nullptr, nullptr},
        {"no display settings", 0, {Good()}, {}, true, "No driver installed ('framebuf')", "No driver.\n\nUpdate the driver. Code: ND"},
        {"no Direct3D", 32, {Good()}, noLibrary, true, "Wrong version of DirectX", "Code: DX"},
        {"no entry point", 32, {Good()}, noEntry, true, "HardwareSupport error: 1", "Card too old.\n\nUpdate the driver. Code: HS1"},
        {"no object", 32, {Good()}, noObject, true, "HardwareSupport error: 2", "Code: HS2"},
        {"no adapter", 32, {}, {}, true, "HardwareSupport error: 3", "Code: HS3"},
        {"no caps", 32, {noCaps}, {}, true, "HardwareSupport error: 4", "Code: HS4"},
        {"no 32-bit mode", 16, {Good()}, {}, true, "HardwareSupport error: 5", "Code: HS5"},
        {"small textures", 32, {small}, {}, true, "HardwareSupport error: 6", "Code: HS6"},
        {"a palette desktop", 32, {palette}, {}, true, "HardwareSupport error: 7", "Code: HS7"},
        {"no render-target format", 32, {noTargets}, {}, true, "HardwareSupport error: 8", "Code: HS8"},
        {"the furthest adapter counts", 32, {small, noDevice}, {}, true, "HardwareSupport error: 9", "Code: HS9"},
        {"render targets that cannot be made", 32, {Good()}, smallBudget, true,
         "Installed driver not functioning correctly: 1", "Driver broken.\n\nUpdate the driver. Code: WD1"},
        {"the same without buffering", 32, {Good()}, smallBudget, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh application, log and data folder. The fixture's own TearDown
        // still runs once after the last case.
        TearDown();
        SetUp();
        Machine(c.bits, c.adapters, c.options);
        StartUp(std::string(kStartUp) + "<C name=\"hardwarecheck\"" +
                (c.buffering ? " using_buffering=\"true\"" : "") + "/><C name=\"gametree\"/>");
        const std::string log = LogText();
        // The run keeps going exactly when the case expects the check to pass.
        EXPECT_EQ(m_App->IsRunning(), c.logged == nullptr) << log;
        if (!c.logged) {
            EXPECT_TRUE(m_App->GetGameTree()) << "start-up goes on";
            continue;
        }
        // The check runs right before "gametree", so a missing game tree shows that start-up
        // stopped at the check.
        EXPECT_FALSE(m_App->GetGameTree()) << "start-up stops";
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // These two lines appear for every failing stage: the general message, and the dialog
        // under its "Cannot start" title.
        EXPECT_NE(log.find("No support for the hardware capabilities we require."), std::string::npos) << log;
        EXPECT_NE(log.find("answered OK: Cannot start: "), std::string::npos) << log;
        EXPECT_NE(log.find(c.shown), std::string::npos) << log;
    }
}

// Only CTEXT_ERROR is in the store here. ShowError must fill each missing text with an empty
// string and report it. Two texts are missing, the stage text and the help text, so the message
// becomes "" + "\n\n" + "" + " WD3".
TEST_F(ApplicationHardwareCheck, MissingTextsAreShownEmpty) {
    Machine(32, {Good()});
    Write("strings.xml", "<root><String id=\"CTEXT_ERROR\">Cannot start</String></root>");
    StartUp(kStartUp);
    // Built on the basic properties that StartUp's commands loaded from the trimmed strings file.
    HardwareCheck check(m_App->GetBasicProperties());
    KX2Test::ExpectReports reports;
    check.ShowError("CTEXT_ERROR_WRONG_DRIVER", "WD", 3);
    EXPECT_EQ(reports.Count(), 2u) << "the store reports each missing text";
    EXPECT_NE(LogText().find("Cannot start: \n\n WD3"), std::string::npos) << LogText();

    // Without a text store nothing is shown.
    HardwareCheck silent{boost::shared_ptr<KX2::BasicProperties>()};
    silent.ShowError("CTEXT_ERROR_WRONG_DRIVER", "WD", 3);
}

}  // namespace
