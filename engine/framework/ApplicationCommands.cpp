#include "engine/framework/Application.h"

#include <algorithm>
#include <memory>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/StringHelpers.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/InputHandler.h"
#include "engine/framework/TaskManager.h"
#include "engine/framework/TaskManagerFrameByFrame.h"
#include "engine/io/ArchiveType.h"
#include "engine/io/FileArchive.h"
#include "engine/io/FileSystem.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"
#include "engine/math/Random.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"

namespace KX2 {

namespace {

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
    m_OwnsLuaState = true;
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

void Application::CreateDataManager() {}

void Application::CreateHighScoreManager(PropertyNode* command) { static_cast<void>(command); }

void Application::CreatePlayerManager(PropertyNode* command) { static_cast<void>(command); }

void Application::CreateResourceManager() {}

void Application::CreateGameSettings() {}

void Application::LoadSections(const PropertyNode& command, const std::string& listName) {
    static_cast<void>(command);
    static_cast<void>(listName);
}

}  // namespace KX2
