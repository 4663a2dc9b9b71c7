/*
 * Drives one game from start to end. Run makes the object factory, finds the folder holding the
 * manifest, runs the manifest's enabled commands to create the managers, wires them into tasks and
 * message listeners in Connect, builds the tree, runs frames until the running flag is cleared,
 * saves state and tears everything down in Cleanup. A process-wide pointer guarded by a mutex lets
 * free functions and script callbacks reach the installed application. RequestStop may arrive from
 * another thread; an atomic interpreter pointer and a counter of calls in progress let
 * StopInterruptingScripts wait for it before the interpreter is used for saving and then closed.
 */
#include "engine/framework/Application.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/function.hpp>

#include "engine/core/Abort.h"
#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/Platform.h"
#include "engine/core/StringHelpers.h"
#include "engine/framework/CheatManager.h"
#include "engine/framework/ClassFactories.h"
#include "engine/framework/DebugMenu.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/GameWindow.h"
#include "engine/framework/InputHandler.h"
#include "engine/framework/MessageSender.h"
#include "engine/framework/SceneManager.h"
#include "engine/framework/TaskManager.h"
#include "engine/framework/TaskManagerFrameByFrame.h"
#include "engine/framework/TaskPurge.h"
#include "engine/framework/TaskRender.h"
#include "engine/framework/TaskTickUpdate.h"
#include "engine/graphics/ImageManager.h"
#include "engine/graphics/Renderer.h"
#include "engine/graphics/RendererD3D.h"
#include "engine/graphics/RendererOpenGLModule.h"
#include "engine/io/BasicProperties.h"
#include "engine/io/DataManager.h"
#include "engine/io/FileArchive.h"
#include "engine/io/FileSystem.h"
#include "engine/io/GameSettings.h"
#include "engine/io/HighScoreManager.h"
#include "engine/io/PlayerManager.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"
#include "engine/io/Registry.h"
#include "engine/io/ResourceManager.h"
#include "engine/math/Random.h"
#include "engine/modifier/ModifierFrame.h"
#include "engine/particles/ParticleEffect.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaState.h"
#include "engine/sprite/Button.h"
#include "engine/sprite/ButtonURL.h"
#include "engine/sprite/ComponentMover.h"
#include "engine/sprite/Dialog.h"
#include "engine/sprite/DialogPainter.h"
#include "engine/sprite/Label.h"
#include "engine/sprite/LabelInput.h"
#include "engine/sprite/LabelStyle.h"
#include "engine/sprite/ScrollPanel.h"
#include "engine/sprite/Slider.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/Switch.h"
#include "engine/sprite/ToolTipLabel.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "engine/sound/SoundManager.h"
#include "engine/sound/SoundNode.h"
#include "platform/system/System.h"

namespace KX2 {

namespace {

// g_Instance owns the installed application and g_InstancePointer is the raw pointer Instance
// hands out, so readers take no reference; the two change only together under this mutex.
std::mutex g_InstanceMutex;
boost::shared_ptr<Application> g_Instance;
Application* g_InstancePointer = nullptr;

// kxr.getString and kxr.hasString. They hold the properties weakly: a script
// that keeps them past the properties' release gets empty answers.
void BindStringFunctions(LuaTableRef kxr, const boost::shared_ptr<BasicProperties>& basicProperties) {
    const boost::weak_ptr<BasicProperties> properties(basicProperties);
    kxr["getString"] = boost::function<std::string(const std::string&)>([properties](const std::string& id) {
        const boost::shared_ptr<BasicProperties> strings = properties.lock();
        // A released store gives an empty string, which the script cannot tell from an empty
        // entry.
        return strings ? strings->GetString(id) : std::string();
    });
    kxr["hasString"] = boost::function<bool(const std::string&)>([properties](const std::string& id) {
        const boost::shared_ptr<BasicProperties> strings = properties.lock();
        return strings && strings->HasString(id);
    });
}

}  // namespace

Application::Application(const std::string& manifestName)
    : m_MessageSender(new MessageSender()), m_ManifestName(manifestName) {
    // Seeds the C library's rand from the millisecond timer, so runs started at different moments
    // draw different sequences.
    std::srand(MillisecondTimer());
    LogRegistryNotices();
}

// After a normal run both find nothing left to do. Virtual calls do not
// reach a derived class here anyway; naming the base says so.
Application::~Application() {
    Application::SaveState();
    Application::Cleanup();
    // The instance lock is released only after the save and clean-up, so a next instance finds it
    // free only once this one is done.
    ReleaseInstanceLock();
    m_AppStartCursor.Release();
}

Application* Application::Instance() {
    // Readers take the same mutex as SetInstance, so the pointer they get is the one set last.
    std::lock_guard<std::mutex> lock(g_InstanceMutex);
    return g_InstancePointer;
}

void Application::SetInstance(const boost::shared_ptr<Application>& application) {
    boost::shared_ptr<Application> previous;
    {
        std::lock_guard<std::mutex> lock(g_InstanceMutex);
        // Holding the old owner here defers its destruction to the end of the function, after the
        // lock is released.
        previous = g_Instance;
        g_Instance = application;
        g_InstancePointer = application.get();
    }
    // The previous application is released outside the lock: its clean-up
    // may ask for the instance.
}

// Truncated to 32 bits, so the value wraps after 2^32 ms, about 49.7 days.
uint32_t Application::MillisecondTimer() { return static_cast<uint32_t>(kxsys::MonotonicMilliseconds()); }

std::string Application::GetBetaRegistryKey() const {
    // The wrapper ID goes in as a decimal segment: with the default of -1 that segment reads -1,
    // with an ID of 12 it reads 12.
    return "Software\\Dravo\\Games\\beta\\" + std::to_string(m_WrapperID) + "\\xqw";
}

bool Application::IsFlagSet(const PropertyNode& node, const std::string& id) {
    // A missing id counts as unset before any text is read.
    if (!node.GetValue(id)) {
        return false;
    }
    const std::string text = node.GetString(id);
    // So "0" or "no" count as set; only an empty text or the exact lowercase "false" does not, and
    // "False" is set.
    return !text.empty() && text != "false";
}

bool Application::IsCommandEnabled(const PropertyNode* node) const {
    // A null node, as given for an element that is not a property node, is skipped like an
    // editor-only command.
    return node != nullptr && !IsFlagSet(*node, "onlyeditor");
}

void Application::Run() {
    CreateObjectFactory();
    DetermineWorkingDirectory();
    // Each later step checks IsRunning again, because DetermineWorkingDirectory and any manifest
    // command can clear the flag.
    if (IsRunning()) {
        if (!LoadManifest()) {
            // Without the managers the manifest makes, no frame could run
            // and nothing could end the loop.
            KX2_LOG(LOG_ERROR, "Couldn't load application manifest file %s", m_ManifestName.c_str());
            SetRunning(false);
        } else if (IsRunning()) {
            Connect();
        }
    }
    // Logged on every path, success or failure, but only when a global log exists by then.
    LogTitle();
    // What the way out writes to the registry is one rewrite, when Run returns.
    std::optional<RegistryBatch> exitWrites;
    if (IsRunning()) {
        BuildTree();
        if (IsRunning()) {
            MessageLoop();
            // Must come before SaveState: until it runs, a RequestStop from another thread could
            // still stop the interpreter the save may use.
            StopInterruptingScripts();
            // Opened only after the loop, so only the writes of the save and what follows join the
            // batch.
            exitWrites.emplace();
            SaveState();
        }
    }
    // Runs on every path, including a failed start-up, before Cleanup releases the manager.
    if (m_ResourceManager) {
        m_ResourceManager->ClearLoadProgress();
    }
    Cleanup();
}

void Application::LogTitle() {
    Log* log = Log::GetGlobal();
    if (!log) return;
    // With no GAME_TITLE the line holds only a space and the version.
    const std::string title = m_BasicProperties && m_BasicProperties->HasString("GAME_TITLE")
                                  ? m_BasicProperties->GetString("GAME_TITLE")
                                  : std::string();
    log->WriteStringAt("", "", 0, LOG_NO_LOCATION | LOG_ALWAYS, title + " " + Platform::GetModuleVersion().GetString());
}

void Application::RequestStop() {
    SetRunning(false);
    // The counter brackets the use of m_InterruptibleScripts, so StopInterruptingScripts can wait
    // until no call still holds the old pointer.
    ++m_StopsInProgress;
    LuaState::RequestStop(m_InterruptibleScripts.load());
    --m_StopsInProgress;
}

void Application::StopInterruptingScripts() {
    // After this exchange any RequestStop that starts reads a null pointer.
    lua_State* state = m_InterruptibleScripts.exchange(nullptr);
    // A RequestStop on another thread may still be setting the hook.
    while (m_StopsInProgress.load() != 0) std::this_thread::yield();
    // Clears whatever stop request was left on the interpreter taken out above.
    LuaState::ClearStopRequest(state);
}

void Application::RegisterFactories() {
    // Resource factories go in first and the entries below are then set by name; Dialog is added
    // later in Connect, once the scene manager exists.
    RegisterResourceFactories(*m_ObjectFactory);
    // DialogPainter and ModifierFrame are registered as shared factories, the rest as plain ones.
    m_ObjectFactory->SetSharedFactory("DialogPainter",
                                      boost::shared_ptr<SharedFactory>(new DialogPainter::_Factory));
    m_ObjectFactory->SetSharedFactory("ModifierFrame",
                                      boost::shared_ptr<SharedFactory>(new ModifierFrame::_Factory));
    m_ObjectFactory->SetFactory("Blueprint", boost::shared_ptr<Factory>(new Blueprint::_Factory));
    m_ObjectFactory->SetFactory("GameNode", GameNode::_Factory::Create());
    m_ObjectFactory->SetFactory("SoundNode", boost::shared_ptr<Factory>(new SoundNode::_Factory));
    m_ObjectFactory->SetFactory("Sprite", boost::shared_ptr<Factory>(new Sprite::_Factory));
    m_ObjectFactory->SetFactory("Label", boost::shared_ptr<Factory>(new Label::_Factory));
    m_ObjectFactory->SetFactory("Button", boost::shared_ptr<Factory>(new Button::_Factory));
    m_ObjectFactory->SetFactory("ButtonURL", boost::shared_ptr<Factory>(new ButtonURL::_Factory));
    m_ObjectFactory->SetFactory("ParticleEffect", boost::shared_ptr<Factory>(new ParticleEffect::_Factory));
    m_ObjectFactory->SetFactory("LabelInput", boost::shared_ptr<Factory>(new LabelInput::_Factory));
    m_ObjectFactory->SetFactory("LabelStyle", boost::shared_ptr<Factory>(new LabelStyle::_Factory));
    m_ObjectFactory->SetFactory("ToolTipLabel", boost::shared_ptr<Factory>(new ToolTipLabel::_Factory));
    m_ObjectFactory->SetFactory("ScrollPanel", boost::shared_ptr<Factory>(new ScrollPanel::_Factory));
    m_ObjectFactory->SetFactory("Slider", boost::shared_ptr<Factory>(new Slider::_Factory));
    m_ObjectFactory->SetFactory("Switch", boost::shared_ptr<Factory>(new Switch::_Factory));
}

void Application::CreateObjectFactory() {
    // A new factory drops any previous one with all its registrations, so RegisterFactories has to
    // run again, as it does here.
    m_ObjectFactory.reset(new ObjectFactory());
    RegisterFactories();
}

std::vector<std::string> Application::GetDataFolderCandidates() const {
    // Example: for a module in /game/bin the folders tried are /game/bin, /game/bin/data,
    // /game/data and /data, in that order.
    const std::filesystem::path module(GetModuleDirectory());
    return {module.string(), (module / "data").string(), (module / "../data").string(),
            (module / "../../data").string()};
}

bool Application::DetermineWorkingDirectory() {
    std::string searched;
    std::vector<std::pair<uint32_t, std::string>> passedOver;
    for (const std::string& candidate : GetDataFolderCandidates()) {
        std::error_code error;
        // Normalizing resolves the ../ candidates, so the working directory and the messages show
        // plain paths.
        const std::filesystem::path folder = std::filesystem::absolute(candidate, error).lexically_normal();
        std::string problem;
        // A failed absolute() skips the directory test; a failing directory test counts the folder
        // as missing.
        if (error || !std::filesystem::is_directory(folder, error)) {
            problem = "no such folder";
        } else if (PropertyStore::CheckXMLFile(folder.string(), m_ManifestName, problem)) {
            // Only the winner becomes the current folder.
            std::filesystem::current_path(folder, error);
            if (!error) {
                m_WorkingDirectory = folder.string();
                // Notes on folders passed over before the winner are kept, and the chosen folder
                // is noted last.
                m_StartupNotes = passedOver;
                m_StartupNotes.emplace_back(LOG_INFO, "Data folder: " + m_WorkingDirectory);
                return true;
            }
            // If switching folders fails, the system's message becomes the problem and the search
            // goes on to the next candidate.
            problem = error.message();
        } else if (problem != "no such file") {
            // A folder that just lacks the manifest is not noted; only one whose manifest was
            // found but rejected becomes a warning.
            passedOver.emplace_back(LOG_WARNING, "Passed over the data folder " + folder.string() + ": " +
                                                     m_ManifestName + ": " + problem);
        }
        // Every failing folder, noted or not, goes into the error's list of folders searched.
        searched += "\n\t" + folder.string() + ": " + problem;
    }
    Platform::OutputDebugStringFormat(
        "Error: Couldn't find or failed to parse application manifest file %s\n", m_ManifestName.c_str());
    KX2_ERROR("Couldn't find application manifest file '" + m_ManifestName + "'. Folders searched:" + searched);
    SetRunning(false);
    return false;
}

bool Application::LoadManifest() {
    PropertyStore store(m_ManifestName);
    store.SetArchiveType(ARCHIVE_FILE);
    if (!store.LoadFiles()) {
        return false;
    }
    boost::shared_ptr<PropertyVector> commands = store.GetVector("commands");
    if (!commands) {
        // Nothing would ever make a window or a frame: the run could only idle.
        KX2_ERROR("The manifest '" + m_ManifestName + "' has no command list (a Vector with id \"commands\").");
        return false;
    }
    // Commands run in list order; a command stops the rest only by clearing the running flag.
    for (const AbstractPropertyPtr& element : commands->GetProperties()) {
        const PropertyNode* node = dynamic_cast<const PropertyNode*>(element.get());
        // Elements that are not property nodes give null here and are skipped.
        if (!IsCommandEnabled(node)) {
            continue;
        }
        ParseCommand(element.get());
        if (!IsRunning()) {
            break;
        }
    }
    // Also released in the destructor, for runs that never get this far.
    m_AppStartCursor.Release();
    return true;
}

// Each step wires only what exists. The order of the tasks is the run order
// of every frame, and the order of the listeners their delivery order.
void Application::Connect() {
    // A task is dropped when there is no task manager, while listeners are always added, since the
    // constructor makes the message sender.
    const auto addTask = [this](const boost::shared_ptr<iTask>& task) {
        if (m_TaskManager) m_TaskManager->AddTask(task);
    };
    if (m_SceneManager) {
        addTask(m_SceneManager);
        if (m_ObjectFactory) {
            // Dialog's factory needs the scene manager, so it is registered here rather than in
            // RegisterFactories.
            m_ObjectFactory->SetFactory("Dialog", boost::shared_ptr<Factory>(new Dialog::_Factory(m_SceneManager)));
        }
        m_MessageSender->AddMessageListener(m_SceneManager);
    }
    if (m_InputHandler) {
        addTask(m_InputHandler);
        m_MessageSender->AddMessageListener(m_InputHandler);
    }
    // Made even without a task manager, because the component mover below is handed it too.
    m_TaskTickUpdate.reset(new TaskTickUpdate(m_GameTree.get(), m_AnimTree));
    addTask(m_TaskTickUpdate);
    if (m_Renderer) {
        m_TaskRender.reset(new TaskRender(m_Renderer, m_GameTree.get()));
        addTask(m_TaskRender);
        m_MessageSender->AddMessageListener(m_TaskRender);
    }
    if (m_SoundManager) {
        addTask(m_SoundManager);
        m_MessageSender->AddMessageListener(m_SoundManager);
    }
    // With every manager present, each frame runs the scene manager, input, tick, render, sound,
    // purge and lastly the image manager.
    if (m_TaskManager) {
        // The task manager is the purge task's only owner.
        addTask(boost::shared_ptr<iTask>(new TaskPurge(m_GameTree.get(), m_AnimTree, m_LuaState)));
    }
    if (m_GameSettings) {
        // Custom cursors follow the settings only when both the settings and the window exist.
        if (m_GameWindow) m_GameWindow->SetUseCustomCursors(m_GameSettings->GetCustomCursors());
        m_MessageSender->AddMessageListener(m_GameSettings);
    }
    if (m_GameWindow) {
        // m_Fullscreen starts as true, so unless a command changes it the window asks for full
        // screen.
        m_GameWindow->RequestFullscreen(m_Fullscreen);
    }
    if (m_ResourceManager) {
        m_MessageSender->AddMessageListener(m_ResourceManager);
    }
    if (m_ComponentMover) {
        // The mover gets both task pointers; the render one is empty when no renderer was made.
        m_ComponentMover->SetTasks(m_TaskTickUpdate, m_TaskRender);
    }
    if (m_Renderer) {
        // Last, so that idle render targets are flushed after the frame was drawn.
        if (m_Renderer->GetImageManager()) addTask(m_Renderer->GetImageManager());
        m_MessageSender->AddMessageListener(m_Renderer);
    }
    if (m_DebugMenu) ConnectDebugMenu();
    if (m_LuaState && m_BasicProperties) {
        // Bound only when both an interpreter and the properties exist.
        BindStringFunctions(GetLuaGlobal("kxr"), m_BasicProperties);
    }
    // Runs on every path; RegisterCheats returns at once without a cheat manager.
    RegisterCheats();
}

boost::shared_ptr<Renderer> Application::CreateRenderer(bool openGL) {
    // The OpenGL renderer comes from its module's function and is not given the message sender;
    // Direct3D is.
    if (openGL) return CreateRendererOpenGL(m_ImageManager, m_GameWindow);
    return boost::shared_ptr<Renderer>(new RendererD3D(m_ImageManager, m_GameWindow, m_MessageSender));
}

void Application::MessageLoop() {
    while (IsRunning()) {
        if (m_GameWindow) {
            // Window messages are drained one per pass, so a frame runs only when the queue is
            // empty.
            MSG message;
            if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
                continue;
            }
            // While minimized the loop polls every 40 ms and runs no frames.
            if (m_GameWindow->GetMinimized() || m_GameWindow->IsMinimized()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                continue;
            }
        }
        if (!m_TaskManager) {
            // Nothing could ever clear the flag from inside: wait for the host.
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            continue;
        }
        // UpdateTime comes first, so the tasks of this frame run with its new time.
        m_TaskManager->UpdateTime();
        m_TaskManager->UpdateTasks();
    }
}

void Application::SaveState() {
    // One save from the first file to the last: an end forced from outside
    // waits for all of them, and the clean-end mark comes last.
    const kxsys::SaveInProgress saving;
    // Each store is saved only if its manager was created.
    if (m_HighScoreManager) {
        m_HighScoreManager->Save();
    }
    if (m_PlayerManager) {
        m_PlayerManager->SavePlayers();
    }
    if (m_GameSettings) {
        // The shutdown mark is set just before the settings are written, so it lands in the same
        // save, after the other files.
        m_GameSettings->SetShutdownCorrect(true);
        m_GameSettings->Save();
    }
}

namespace {

// A free function, as the cheat manager takes a plain function pointer; it reaches the application
// through Instance and returns false when none is installed.
bool OnApplicationCheat(Dialog*, int32_t parameter, std::string&) {
    Application* application = Application::Instance();
    return application != nullptr && application->OnCheat(parameter);
}

}  // namespace

void Application::RegisterCheats() {
    if (!m_CheatManager) return;
    // The characters '~' and '#' match the cases OnCheat handles.
    m_CheatManager->AddCheat("Assert", "Assert", &OnApplicationCheat, '~');
    m_CheatManager->AddCheat("Crash", "Crash", &OnApplicationCheat, '#');
}

bool Application::OnCheat(int parameter) {
    switch (parameter) {
        case '~':
            // Reported through KX2_ERROR, and the cheat counts as handled.
            KX2_ERROR("Assert via Cheats");
            return true;
        case '#':
            // A deliberate crash that still leaves its trace: the log is
            // flushed and the crash recorded, as for any fatal fault.
            KX2_LOG(LOG_CRITICAL, "%s", "Crash via Cheats");
            // The crash flag is set only when a global log exists.
            if (Log* log = Log::GetGlobal()) log->SetCrashFlag();
            AbortAfterFlush("Crash via Cheats");
        default:
            return false;
    }
}

LuaTableRef Application::GetLuaGlobal(const std::string& name) {
    // Without a state the lookup reports and gives an empty slot.
    return (m_LuaState ? m_LuaState : LuaState::NoInterpreter())->GetGlobal(name);
}

// The log goes last so that everything before can still log.
void Application::Cleanup() {
    // The mover is marked obsolete and its parent purged before the window and renderer are
    // released.
    if (m_ComponentMover) {
        m_ComponentMover->SetObsolete(true);
        if (m_ComponentMover->GetParent() != nullptr) GameTree::Purge(m_ComponentMover->GetParent());
        m_ComponentMover = nullptr;
    }
    if (m_GameWindow) {
        // The window is destroyed before its custom cursors are cleared and the pointer dropped.
        m_GameWindow->DestroyWindow();
        m_GameWindow->ClearCustomCursors();
        m_GameWindow.reset();
    }
    m_DataManager.reset();
    m_HighScoreManager.reset();
    m_PlayerManager.reset();
    m_ObjectFactory.reset();
    if (m_ResourceManager) {
        // The loader thread stops before the manager is released.
        m_ResourceManager->StopThread();
        // A script may keep the manager beyond this application.
        m_ResourceManager->StopLoadingWhen(nullptr);
        m_ResourceManager.reset();
    }
    // Renderer resources and image data are released here, but both objects are kept until after
    // the interpreter is closed.
    if (m_Renderer) m_Renderer->ReleaseResources();
    if (m_ImageManager) m_ImageManager->ReleaseAllImageData();
    m_ParticleManager.reset();
    // The task manager goes before the task pointers it shared, and the message sender after the
    // tasks.
    m_TaskManager.reset();
    m_TaskRender.reset();
    m_TaskTickUpdate.reset();
    m_MessageSender.reset();
    m_InputHandler.reset();
    m_SoundManager.reset();
    m_GameSettings.reset();
    m_CheatManager.reset();
    m_SceneManager.reset();
    m_BetaMetrics.reset();
    m_BasicProperties.reset();
    m_FileArchive.reset();
    m_AnimTree.reset();
    m_DebugMenu = SmartPtr<DebugMenu>();
    m_GameTree = SmartPtr<GameTree>();
    // Cleared again before the interpreter closes, for runs that never reached the frame loop.
    StopInterruptingScripts();
    if (m_LuaState && m_OwnsLuaState) {
        m_LuaState->DestroyState();
    }
    m_LuaState.reset();
    m_OwnsLuaState = false;
    // The process-wide random generator is released along with the application.
    Random::s_Instance.reset();
    m_ImageManager.reset();
    m_Renderer.reset();
    Log::DestroyGlobal();
}

}  // namespace KX2
