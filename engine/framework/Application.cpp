#include "engine/framework/Application.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/Platform.h"
#include "engine/core/StringHelpers.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/GameWindow.h"
#include "engine/framework/InputHandler.h"
#include "engine/framework/MessageSender.h"
#include "engine/framework/TaskManager.h"
#include "engine/framework/TaskManagerFrameByFrame.h"
#include "engine/framework/TaskPurge.h"
#include "engine/framework/TaskTickUpdate.h"
#include "engine/io/FileArchive.h"
#include "engine/io/FileSystem.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"
#include "engine/math/Random.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

namespace {

std::mutex g_InstanceMutex;
boost::shared_ptr<Application> g_Instance;
Application* g_InstancePointer = nullptr;

uint32_t MillisecondTimer() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Commands whose managers come with later parts of the engine: start-up
// goes on without them.
const char* const kUnavailableCommands[] = {
    "checkinstance", "basicproperties", "animtree",       "imagemanager",
    "scenemanager",  "betametrics",     "settingsmanager", "highscoremanager", "playermanager",
    "cheatmanager",  "activatescene",   "debugmenu",      "componentmover",   "hardwarecheck",
    "datamanager",   "resourcemanager", "gamewindow",     "renderer",         "soundmanager",
    "particlemanager",
};

int PushSavedDataDirectory(lua_State* state) {
    lua_pushstring(state, GetSavedDataDirectory().c_str());
    return 1;
}

int PushTempDirectory(lua_State* state) {
    lua_pushstring(state, GetTempDirectory().c_str());
    return 1;
}

}  // namespace

Application::Application(const std::string& manifestName)
    : m_MessageSender(new MessageSender()), m_ManifestName(manifestName) {
    std::srand(MillisecondTimer());
}

// Hosts and tests hand in managers they keep using after the application
// is gone, so the destructor only drops its references.
Application::~Application() = default;

Application* Application::Instance() {
    std::lock_guard<std::mutex> lock(g_InstanceMutex);
    return g_InstancePointer;
}

void Application::SetInstance(const boost::shared_ptr<Application>& application) {
    boost::shared_ptr<Application> previous;
    {
        std::lock_guard<std::mutex> lock(g_InstanceMutex);
        previous = g_Instance;
        g_Instance = application;
        g_InstancePointer = application.get();
    }
    // The previous application is released outside the lock: its clean-up
    // may ask for the instance.
}

std::string Application::GetBetaRegistryKey() const {
    return "Software\\Dravo\\Games\\beta\\" + std::to_string(m_WrapperID) + "\\xqw";
}

bool Application::IsFlagSet(const PropertyNode& node, const std::string& id) {
    if (!node.GetValue(id)) {
        return false;
    }
    const std::string text = node.GetString(id);
    return !text.empty() && text != "false";
}

bool Application::IsCommandEnabled(const PropertyNode* node) const {
    return node != nullptr && !IsFlagSet(*node, "onlyeditor");
}

void Application::Run() {
    CreateObjectFactory();
    DetermineWorkingDirectory();
    if (IsRunning()) {
        LoadManifest();
        if (IsRunning()) {
            Connect();
        }
    }
    if (Log* log = Log::GetGlobal()) {
        log->SetLocation(std::string(), std::string(), 0);
        log->WriteString(LOG_NO_LOCATION | 0x10, " " + Platform::GetModuleVersion().GetString());
    }
    if (IsRunning()) {
        BuildTree();
        if (IsRunning()) {
            MessageLoop();
            SaveState();
        }
    }
    Cleanup();
}

void Application::RegisterFactories() {}

void Application::CreateObjectFactory() {
    m_ObjectFactory.reset(new ObjectFactory());
    RegisterFactories();
}

std::vector<std::string> Application::GetDataFolderCandidates() const {
    const std::filesystem::path module(GetModuleDirectory());
    return {module.string(), (module / "data").string(), (module / "../data").string(),
            (module / "../../data").string()};
}

bool Application::DetermineWorkingDirectory() {
    PropertyStore store;
    store.SetArchiveType(ARCHIVE_FILE);
    const std::filesystem::path startDirectory = std::filesystem::current_path();
    for (const std::string& candidate : GetDataFolderCandidates()) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::absolute(candidate, error).lexically_normal();
        if (error || !std::filesystem::is_directory(folder, error)) {
            continue;
        }
        std::filesystem::current_path(folder, error);
        if (error) {
            continue;
        }
        if (store.IsValidXMLFile(m_ManifestName)) {
            m_WorkingDirectory = folder.string();
            return true;
        }
    }
    // Only the winner may keep the process in its folder.
    std::error_code ignored;
    std::filesystem::current_path(startDirectory, ignored);
    Platform::OutputDebugStringFormat(
        "Error: Couldn't find or failed to parse application manifest file %s\n", m_ManifestName.c_str());
    KX2_ERROR("Couldn't find application manifest file '" + m_ManifestName + "'");
    SetRunning(false);
    return false;
}

bool Application::LoadManifest() {
    PropertyStore store(m_ManifestName);
    store.SetArchiveType(ARCHIVE_FILE);
    store.AddFile(m_ManifestName);
    if (!store.LoadFiles()) {
        return false;
    }
    boost::shared_ptr<PropertyVector> commands = store.GetVector("commands");
    if (!commands) {
        return true;
    }
    for (const AbstractPropertyPtr& element : commands->GetProperties()) {
        const PropertyNode* node = dynamic_cast<const PropertyNode*>(element.get());
        if (!IsCommandEnabled(node)) {
            continue;
        }
        ParseCommand(element.get());
        if (!IsRunning()) {
            break;
        }
    }
    return true;
}

void Application::ReportUnavailableCommand(const std::string& name) {
    KX2_LOG(LOG_WARNING, "Command not available in this build: %s", name.c_str());
}

void Application::ParseCommand(AbstractProperty* command) {
    PropertyNode* node = dynamic_cast<PropertyNode*>(command);
    KX2_ASSERT(node != nullptr, "");
    if (node == nullptr) {
        return;
    }
    const std::string name = node->GetString("name");
    if (name == "appstartcursor" || name == "filearchive") {
        return;
    }
    if (name == "application" || name == "gameid") {
        RunApplicationCommand(*node);
    } else if (name == "gametree") {
        m_GameTree = SmartPtr<GameTree>(new GameTree());
    } else if (name == "inputhandler") {
        m_InputHandler.reset(new InputHandler(m_GameWindow, SmartPtr<GameNode>(m_GameTree.get())));
    } else if (name == "random") {
        RunRandomCommand(*node);
    } else if (name == "createscenes") {
        CreateScenes();
    } else if (name == "taskmanager") {
        RunTaskManagerCommand(*node);
    } else if (name == "log") {
        RunLogCommand(*node);
    } else if (name == "lua") {
        CreateScriptTable();
        m_LuaState->RunFile("engine/config.lua");
    } else if (name == "betafilearchive") {
        RunBetaFileArchiveCommand(*node);
    } else if (name == "classproperties") {
        LoadClassProperties(node->GetVector("files"));
    } else if (std::find(std::begin(kUnavailableCommands), std::end(kUnavailableCommands), name) !=
               std::end(kUnavailableCommands)) {
        ReportUnavailableCommand(name);
    } else {
        KX2_ERROR("Command not recognised: " + name);
    }
}

void Application::RunApplicationCommand(const PropertyNode& command) {
    m_GameID = command.GetString("gameid");
    m_WideScreenContent = IsFlagSet(command, "widescreencontent");
    if (!command.GetValue("wrapperid")) {
        return;
    }
    const int32_t wrapperId = StringToInt(command.GetString("wrapperid"));
    if (wrapperId == 9999) {
        Platform::OutputDebugString(std::string(), "Dravo wrapper ID is still 9999!\n");
        return;
    }
    m_WrapperID = wrapperId;
}

void Application::RunRandomCommand(const PropertyNode& command) {
    boost::shared_ptr<PropertyNode> seed = command.GetNode("seed");
    if (seed && IsCommandEnabled(seed.get())) {
        const int32_t value = seed->GetValue("value") ? seed->GetValue("value")->AsInt() : 0;
        Random::CreateInstance(static_cast<uint64_t>(static_cast<int64_t>(value)));
        return;
    }
    Random::CreateInstance(MillisecondTimer());
}

void Application::RunTaskManagerCommand(const PropertyNode& command) {
    if (IsFlagSet(command, "frame_by_frame")) {
        m_TaskManager.reset(new TaskManagerFrameByFrame(boost::weak_ptr<iTask>(m_InputHandler)));
    } else {
        m_TaskManager.reset(new TaskManagerTimed());
    }
    if (!command.GetValue("max_fps")) {
        return;
    }
    const int32_t maxFps = command.GetValue("max_fps")->AsInt();
    if (maxFps <= 0) {
        // No frame rate to divide by: the default stays.
        KX2_LOG(LOG_WARNING, "Ignoring max_fps %d: it must be greater than 0", maxFps);
        return;
    }
    m_TaskManager->SetMaxFps(maxFps);
}

void Application::RunLogCommand(const PropertyNode& command) {
    static const char* const kPriorities[] = {"info", "warning", "error", "critical", nullptr};
    static const char* const kOutputs[] = {"screen", "file", "all", nullptr};
    static const uint32_t kOutputFlags[] = {LOG_OUTPUT_SCREEN, LOG_OUTPUT_FILE,
                                            LOG_OUTPUT_SCREEN | LOG_OUTPUT_FILE};
    const int32_t priority = command.GetEnum("priority", kPriorities, 0);
    const int32_t output = command.GetEnum("output", kOutputs, 2);
    const uint32_t flags = (1u << priority) | kOutputFlags[output];
    // Every command carries its own "name", so this log is always "log".
    Log::SetGlobal(std::make_unique<Log>(flags, command.GetString("name"), GetBetaRegistryKey(), m_GameID));
}

void Application::RunBetaFileArchiveCommand(const PropertyNode& command) {
    m_FileArchive.reset(
        new FileArchive(command.GetString("file"), ArchiveType::FromName(command.GetString("type"))));
}

void Application::LoadClassProperties(const boost::shared_ptr<PropertyVector>& files) {
    static_cast<void>(files);
}

void Application::CreateScriptTable() {
    m_LuaState.reset(new LuaState());
    LuaTableRef kxr = m_LuaState->GetGlobal("kxr");
    kxr.AssignNewTable();
    lua_State* state = m_LuaState->GetState();
    LuaTableRef savedDataDir = kxr["getSavedDataDir"];
    lua_pushcfunction(state, PushSavedDataDirectory);
    savedDataDir.AssignFromStack();
    LuaTableRef tempDir = kxr["getTempDir"];
    lua_pushcfunction(state, PushTempDirectory);
    tempDir.AssignFromStack();
}

void Application::Connect() {
    if (m_InputHandler) {
        if (m_TaskManager) m_TaskManager->AddTask(m_InputHandler);
        m_MessageSender->AddMessageListener(m_InputHandler);
    }
    if (m_TaskManager) {
        m_TaskTickUpdate.reset(new TaskTickUpdate(m_GameTree.get(), m_AnimTree));
        m_TaskManager->AddTask(m_TaskTickUpdate);
        m_TaskManager->AddTask(
            boost::shared_ptr<iTask>(new TaskPurge(m_GameTree.get(), m_AnimTree, m_LuaState)));
    }
}

void Application::MessageLoop() {
    while (IsRunning()) {
        if (!m_TaskManager) {
            // Nothing could ever clear the flag from inside: wait for the host.
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            continue;
        }
        if (m_GameWindow && (m_GameWindow->GetMinimized() || m_GameWindow->IsMinimized())) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            continue;
        }
        m_TaskManager->UpdateTime();
        m_TaskManager->UpdateTasks();
    }
}

void Application::SaveState() {}

void Application::Cleanup() {
    if (m_GameWindow) {
        m_GameWindow->DestroyWindow();
        m_GameWindow->ClearCustomCursors();
        m_GameWindow.reset();
    }
    m_DataManager.reset();
    m_HighScoreManager.reset();
    m_PlayerManager.reset();
    m_ObjectFactory.reset();
    m_ResourceManager.reset();
    m_ParticleManager.reset();
    m_TaskManager.reset();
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
    m_GameTree = SmartPtr<GameTree>();
    if (m_LuaState) {
        m_LuaState->DestroyState();
        m_LuaState.reset();
    }
    Random::s_Instance.reset();
    m_ImageManager.reset();
    m_Renderer.reset();
    // The log goes last so that everything before can still log.
    Log::DestroyGlobal();
}

}  // namespace KX2
