/*
 * Runs the start-up manifest one command at a time: ParseCommand reads each node's "name" and
 * hands it to a Run or Create method that builds one of the application's managers into its
 * members. Commands use members made by earlier commands, so the manifest's order matters.
 * HasRunBefore reports a command whose predecessor has not made its member yet; some callers then
 * stop, others go on without it. A failure that must end start-up calls SetRunning(false) rather
 * than returning an error. The helpers in the anonymous namespace read attributes, logging text
 * they cannot use and falling back to defaults.
 */
#include "engine/framework/Application.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <boost/make_shared.hpp>

#include "engine/core/Assert.h"
#include "engine/core/HardwareCheck.h"
#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/Platform.h"
#include "engine/core/StringHelpers.h"
#include "engine/framework/AnimTree.h"
#include "engine/framework/CheatManager.h"
#include "engine/framework/DebugMenu.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/GameWindow.h"
#include "engine/framework/InputHandler.h"
#include "engine/framework/SceneManager.h"
#include "engine/framework/TaskManager.h"
#include "engine/framework/TaskManagerFrameByFrame.h"
#include "engine/graphics/ImageManager.h"
#include "engine/graphics/Renderer.h"
#include "engine/io/ArchiveType.h"
#include "engine/io/BasicProperties.h"
#include "engine/io/BetaMetrics.h"
#include "engine/io/DataManager.h"
#include "engine/io/FileArchive.h"
#include "engine/io/FileSystem.h"
#include "engine/io/GameSettings.h"
#include "engine/io/HighScoreManager.h"
#include "engine/io/PlayerManager.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"
#include "engine/io/ResourceManager.h"
#include "engine/math/Random.h"
#include "engine/particles/ParticleManager.h"
#include "engine/sprite/ComponentMover.h"
#include "engine/script/LuaEngineCall.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/sound/SoundManager.h"
#include "engine/sprite/Tooltip.h"
#include "platform/system/System.h"

namespace KX2 {

namespace {

// The text of each enabled element's attribute, in document order.
void ForEachEnabled(const Application& application, const PropertyNode& command, const std::string& listName,
                    const std::string& attribute, const std::function<void(const std::string&)>& use) {
    // A missing list means no elements, so `use` is never called.
    const boost::shared_ptr<PropertyVector> list = command.GetVector(listName);
    if (!list) return;
    // Elements rejected by IsCommandEnabled are skipped; the rest reach `use` in list order.
    for (const AbstractPropertyPtr& element : list->GetProperties()) {
        const PropertyNode* node = dynamic_cast<const PropertyNode*>(element.get());
        if (application.IsCommandEnabled(node)) use(node->GetString(attribute));
    }
}

// The attribute as a whole number. Text that is not one is logged with the
// command, the attribute and the text, and `instead`, what happens in its
// place; it then gives false, as an absent attribute does.
bool ReadInteger(const PropertyNode& node, const char* command, const std::string& id, int32_t& value,
                 const char* instead) {
    // Callers preset `value` to the default named in `instead`, e.g. width 800 with "using 800",
    // and use that default when this gives false.
    const boost::shared_ptr<PropertyValue> found = node.GetValue(id);
    if (!found) return false;
    if (TryStringToInt(found->GetText(), value)) return true;
    KX2_LOG(LOG_WARNING, "Command \"%s\": %s=\"%s\" is not a whole number; %s", command, id.c_str(),
            found->GetText().c_str(), instead);
    return false;
}

// The index of the attribute's text in `names`, null-terminated; an absent
// attribute gives `fallback`, and so does, logged, any other text.
int32_t ReadChoice(const PropertyNode& node, const char* command, const std::string& id, const char* const* names,
                   int32_t fallback) {
    // GetEnum is asked with -1 as its default so that a found text with no match can be told apart
    // from a match at index 0.
    const boost::shared_ptr<PropertyValue> found = node.GetValue(id);
    const int32_t index = node.GetEnum(id, names, -1);
    // Absent gives `fallback`, and a matched text gives its index; only found, unmatched text goes
    // on to the warning.
    if (!found || index >= 0) return found ? index : fallback;
    std::string known;
    // Joins the known names for the warning: {"screen", "file", "all"} gives "screen, file, all".
    for (const char* const* name = names; *name != nullptr; ++name) known += std::string(known.empty() ? "" : ", ") + *name;
    KX2_LOG(LOG_WARNING, "Command \"%s\": %s=\"%s\" is not one of %s; using %s", command, id.c_str(),
            found->GetText().c_str(), known.c_str(), names[fallback]);
    return fallback;
}

// Whether what `needed` makes is there for `command`; a report naming both
// when it is not.
bool HasRunBefore(bool present, const char* command, const char* needed) {
    // Only reports; the caller decides whether to stop or go on without the member.
    if (!present) {
        KX2_ERROR(FormatString("The command \"%s\" needs the command \"%s\" before it in the manifest.", command,
                               needed));
    }
    return present;
}

// The command's text, else the basic-properties string when there is one.
std::string TextOrBasicString(const PropertyNode* command, const std::string& id,
                              const boost::shared_ptr<BasicProperties>& properties, const std::string& stringId) {
    // A null command or empty text falls back to the basic-properties string; when neither has one
    // the result is empty.
    std::string text = command != nullptr ? command->GetString(id) : std::string();
    if (text.empty() && properties && properties->HasString(stringId)) text = properties->GetString(stringId);
    return text;
}

// A Lua C function: it pushes one string and returns 1, the number of results Lua takes from the
// stack.
int PushSavedDataDirectory(lua_State* state) {
    lua_pushstring(state, GetSavedDataDirectory().c_str());
    return 1;
}

int PushTempDirectory(lua_State* state) {
    lua_pushstring(state, GetTempDirectory().c_str());
    return 1;
}

}  // namespace

void Application::ParseCommand(AbstractProperty* command) {
    // Anything that is not a node is ignored once the assertion has been checked.
    PropertyNode* node = dynamic_cast<PropertyNode*>(command);
    KX2_ASSERT(node != nullptr, "");
    if (node == nullptr) {
        return;
    }
    const std::string name = node->GetString("name");
    // These two names are accepted but do nothing here.
    if (name == "appstartcursor" || name == "filearchive") {
        return;
    }
    // Both names run the same command, which reads gameid, widescreencontent and wrapperid.
    if (name == "application" || name == "gameid") {
        RunApplicationCommand(*node);
    } else if (name == "checkinstance") {
        RunCheckInstanceCommand();
    } else if (name == "basicproperties") {
        RunBasicPropertiesCommand();
    } else if (name == "gametree") {
        m_GameTree = SmartPtr<GameTree>(new GameTree(m_LuaState));
        // Tooltips made by the object factory are given the game tree made just above.
        if (m_ObjectFactory) {
            m_ObjectFactory->SetSharedFactory("Tooltip",
                                              boost::shared_ptr<SharedFactory>(new Tooltip::_Factory(m_GameTree)));
        }
    } else if (name == "componentmover") {
        // Without a game tree no mover is made, and m_ComponentMover keeps what it held.
        if (HasRunBefore(static_cast<bool>(m_GameTree), "componentmover", "gametree")) {
            m_ComponentMover = SmartPtr<ComponentMover>(new ComponentMover(m_GameTree.get(), m_GameWindow, m_SceneManager));
        }
    } else if (name == "animtree") {
        m_AnimTree = AnimTree::Create(m_LuaState);
    } else if (name == "inputhandler") {
        // The "taskmanager" command with frame_by_frame needs this handler to exist before it
        // runs.
        m_InputHandler.reset(new InputHandler(m_GameWindow, SmartPtr<GameNode>(m_GameTree.get())));
    } else if (name == "random") {
        RunRandomCommand(*node);
    } else if (name == "betametrics") {
        RunBetaMetricsCommand();
    } else if (name == "settingsmanager") {
        RunSettingsManagerCommand();
    } else if (name == "highscoremanager") {
        CreateHighScoreManager(node);
    } else if (name == "playermanager") {
        CreatePlayerManager(node);
    } else if (name == "scenemanager") {
        // Takes the data manager, game tree, anim tree and Lua state as they stand, so the
        // commands that make them belong before this one.
        m_SceneManager = SceneManager::Create(m_DataManager, m_ObjectFactory, SmartPtr<GameNode>(m_GameTree.get()),
                                              m_AnimTree, m_LuaState);
    } else if (name == "createscenes") {
        CreateScenes();
    } else if (name == "activatescene") {
        if (HasRunBefore(static_cast<bool>(m_SceneManager), "activatescene", "scenemanager")) {
            // Switches to the scene named by the command's "scene" attribute.
            m_SceneManager->GotoSceneByName(node->GetString("scene"));
        }
    } else if (name == "taskmanager") {
        RunTaskManagerCommand(*node);
    } else if (name == "log") {
        RunLogCommand(*node);
    } else if (name == "lua") {
        RunLuaCommand();
    } else if (name == "betafilearchive") {
        RunBetaFileArchiveCommand(*node);
    } else if (name == "classproperties") {
        LoadClassProperties(node->GetVector("files"));
    } else if (name == "datamanager") {
        RunDataManagerCommand(*node);
    } else if (name == "resourcemanager") {
        RunResourceManagerCommand(*node);
    } else if (name == "gamewindow") {
        RunGameWindowCommand(*node);
    } else if (name == "imagemanager") {
        // The image manager takes the task manager as it is now, so "taskmanager" belongs before
        // it.
        m_ImageManager.reset(new ImageManager(m_TaskManager));
    } else if (name == "renderer") {
        RunRendererCommand(*node);
    } else if (name == "particlemanager") {
        RunParticleManagerCommand();
    } else if (name == "debugmenu") {
        m_DebugMenu = SmartPtr<DebugMenu>(new DebugMenu());
    } else if (name == "cheatmanager") {
        // Takes the input handler and scene manager as they stand; playsound changes the setting
        // only when the attribute is given.
        m_CheatManager.reset(new CheatManager(m_InputHandler, m_SceneManager));
        const boost::shared_ptr<PropertyValue> playSound = node->GetValue("playsound");
        if (playSound) m_CheatManager->SetPlaySound(playSound->AsBool());
    } else if (name == "hardwarecheck") {
        RunHardwareCheckCommand(*node);
    } else if (name == "soundmanager") {
        RunSoundManagerCommand();
    } else {
        // An unknown name is reported and nothing is made.
        KX2_ERROR("Command not recognised: " + name);
    }
}

void Application::RunApplicationCommand(const PropertyNode& command) {
    // Game id and widescreen flag are set before wrapperid is checked, so a missing or bad
    // wrapperid leaves them in place.
    m_GameID = command.GetString("gameid");
    m_WideScreenContent = IsFlagSet(command, "widescreencontent");
    // Without wrapperid, m_WrapperID keeps whatever it held.
    if (!command.GetValue("wrapperid")) {
        return;
    }
    int32_t wrapperId = -1;
    if (!ReadInteger(command, "application", "wrapperid", wrapperId, "the wrapper id stays -1")) return;
    // 9999 only goes to the debug output and leaves m_WrapperID unchanged.
    if (wrapperId == 9999) {
        Platform::OutputDebugString(std::string(), "Dravo wrapper ID is still 9999!\n");
        return;
    }
    // RunBetaMetricsCommand passes m_GameID and m_WrapperID on, so this command must come before
    // "betametrics" for them to arrive.
    m_WrapperID = wrapperId;
}

void Application::RunRendererCommand(const PropertyNode& command) {
    const boost::shared_ptr<PropertyValue> openGL = command.GetValue("win_opengl");
    const boost::shared_ptr<PropertyValue> alwaysPad = command.GetValue("alwayspad");
    // An absent or false win_opengl passes false to CreateRenderer.
    m_Renderer = CreateRenderer(openGL && openGL->AsBool());
    if (!m_Renderer) {
        // A game may draw nothing; start-up goes on without a renderer.
        KX2_LOG(LOG_WARNING, "%s", "Command \"renderer\": the application made no renderer; nothing is drawn");
        return;
    }
    // alwayspad defaults to true: only an explicit false turns padding off.
    m_Renderer->SetAlwaysPad(!alwaysPad || alwaysPad->AsBool());
    // m_WideScreenContent comes from the "application" command, so that command must run first.
    m_Renderer->SetWidescreenContent(m_WideScreenContent);
    if (const boost::shared_ptr<PropertyValue> vertices = command.GetValue("vertices")) {
        m_Renderer->SetVertexCount(vertices->AsInt());
    }
    // Only kRendererError_None counts as success; code 3, for example, shows its error text
    // followed by " [3]." in the log, a message box and the error report.
    const int32_t code = m_Renderer->Initialize();
    if (code == kRendererError_None) {
        // Pictures and fonts need the renderer to make their textures.
        if (m_ObjectFactory) RegisterRendererResourceFactories(*m_ObjectFactory, m_Renderer);
        return;
    }
    const std::string text = Renderer::GetErrorText(code) + " [" + IntToString(code) + "].";
    const std::string caption = "Graphics initialization failed";
    KX2_LOG_STRING(LOG_ERROR, caption + ": " + text);
    Platform::KXMessageBox(text, caption, nullptr);
    KX2_ERROR(text);
    // Start-up stops, but m_Renderer keeps the renderer that failed to initialise.
    SetRunning(false);
}

void Application::RunParticleManagerCommand() {
    // Without the renderer the kit still reads effect files, but no picture
    // of theirs can reach the screen.
    HasRunBefore(m_Renderer != nullptr, "particlemanager", "renderer");
    // Made and initialised even when m_Renderer is null.
    m_ParticleManager.reset(new ParticleManager());
    m_ParticleManager->Initialize(m_Renderer);
}

void Application::RunHardwareCheckCommand(const PropertyNode& command) {
    const boost::shared_ptr<PropertyValue> buffering = command.GetValue("using_buffering");
    // An absent using_buffering counts as false; a failed check stops start-up after logging.
    HardwareCheck check(m_BasicProperties);
    if (check.DoCheck(buffering && buffering->AsBool())) return;
    KX2_LOG(LOG_ERROR, "%s", "No support for the hardware capabilities we require.");
    SetRunning(false);
}

void Application::RunCheckInstanceCommand() {
    // When no other instance is found, nothing changes and start-up goes on.
    if (!IsInstanceRunningOnSystem()) return;
    KX2_LOG(LOG_INFO, "Dectected another instance. Switching active window to it and quitting myself.");
    SetRunning(false);
}

void Application::RunBasicPropertiesCommand() {
    // A new object replaces any earlier one and is registered with the object factory when one
    // exists.
    m_BasicProperties = boost::make_shared<BasicProperties>();
    KX2_ASSERT(GetObjectFactory(), "");
    if (m_ObjectFactory) BasicProperties::Register(*m_ObjectFactory, m_BasicProperties);
}

void Application::RunBetaMetricsCommand() {
    // The log file name is registered before BetaMetrics is made; with no global log this step is
    // skipped.
    if (Log* log = Log::GetGlobal()) log->RegisterLogFileName();
    m_BetaMetrics.reset(new BetaMetrics(GetBetaRegistryKey(), m_GameID, m_WrapperID, false));
}

void Application::RunSettingsManagerCommand() {
    // The settings live in a Lua table: without the "lua" command first there
    // is nothing to keep them in.
    if (!HasRunBefore(m_LuaState != nullptr, "settingsmanager", "lua")) return;
    // Load runs before the table is taken, so kxr.settings gets the loaded values.
    CreateGameSettings();
    if (!m_GameSettings) return;
    m_GameSettings->Load();
    LuaTableRef kxr = GetLuaGlobal("kxr");
    LuaTableRef settings = kxr["settings"];
    // Assigning through the reference stores the settings table as kxr.settings.
    settings = m_GameSettings->GetSettingsTable();
}

void Application::RunSoundManagerCommand() {
    // loopSound and its kin live in kxr.
    HasRunBefore(m_LuaState != nullptr, "soundmanager", "lua");
    m_SoundManager.reset(new SoundManager(m_LuaState));
    // Without game settings the sound manager keeps its own volumes, so "settingsmanager" belongs
    // before this command.
    if (!m_GameSettings) return;
    m_SoundManager->SetMusicVolume(m_GameSettings->GetMusicVolume());
    m_SoundManager->SetSoundVolume(m_GameSettings->GetSoundVolume());
}

void Application::RunDataManagerCommand(const PropertyNode& command) {
    // Its files' values are made by the basic properties' factories.
    HasRunBefore(m_BasicProperties != nullptr, "datamanager", "basicproperties");
    CreateDataManager();
    if (!m_DataManager) return;
    // Each enabled element of "files" adds its "file"; Reload then runs once, after the whole list
    // has been added.
    ForEachEnabled(*this, command, "files", "file",
                   [this](const std::string& file) { m_DataManager->AddDataFile(file); });
    m_DataManager->Reload();
}

void Application::RunResourceManagerCommand(const PropertyNode& command) {
    // Script resources and the kxr functions of the manager need Lua.
    HasRunBefore(m_LuaState != nullptr, "resourcemanager", "lua");
    CreateResourceManager();
    if (!m_ResourceManager) return;
    // A stop ends the preload between two resources.
    m_ResourceManager->StopLoadingWhen([this] { return !IsRunning(); });
    ForEachEnabled(*this, command, "files", "file",
                   [this](const std::string& file) { m_ResourceManager->AddResourceList(file); });
    // The preload starts here; "preloadsections" are passed to WaitingFor before the wait,
    // "loadsections" only after it and only while the application still runs.
    m_ResourceManager->ReloadResources();
    LoadSections(command, "preloadsections");
    // A host that closes meanwhile must not wait for the rest of the preload.
    while (IsRunning() && !m_ResourceManager->IsLoadingDone()) {
        // Polls every 10 milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Progress is cleared even when the wait ended because of a stop.
    m_ResourceManager->ClearLoadProgress();
    if (!IsRunning()) return;
    LoadSections(command, "loadsections");
}

void Application::RunGameWindowCommand(const PropertyNode& command) {
    // Defaults used when width or height is absent or not a whole number.
    int32_t width = 800;
    int32_t height = 600;
    ReadInteger(command, "gamewindow", "width", width, "using 800");
    ReadInteger(command, "gamewindow", "height", height, "using 600");
    m_Fullscreen = true;
    // Fullscreen is forced unless the screen is larger than the window both ways: a 1920x1080
    // screen with an 800x600 window lets settings or the attribute decide, while an 800x600 screen
    // with the same window stays fullscreen.
    if (GetSystemMetrics(SM_CXSCREEN) > width && GetSystemMetrics(SM_CYSCREEN) > height) {
        // Game settings, once made, take priority over the manifest's fullscreen attribute.
        if (m_GameSettings) {
            m_Fullscreen = m_GameSettings->GetFullscreen();
        } else if (const boost::shared_ptr<PropertyValue> fullscreen = command.GetValue("fullscreen")) {
            m_Fullscreen = fullscreen->AsBool();
        }
    }
    // On this platform check the window is never fullscreen, whatever the choices above gave.
    if (Platform::IsWindows7()) m_Fullscreen = false;
    // GAME_TITLE from the basic properties names the window when it exists; otherwise a fixed
    // title is used.
    const std::string title = m_BasicProperties && m_BasicProperties->HasString("GAME_TITLE")
                                  ? m_BasicProperties->GetString("GAME_TITLE")
                                  : std::string("Vantorel Application");
    m_GameWindow = GameWindow::Create(title, width, height, m_ParentWindow, m_MessageSender);
    if (!m_GameWindow) {
        // The window's own report said why.
        SetRunning(false);
        return;
    }
    // The start cursor is activated only once the window exists, and only if it is not active
    // already.
    if (!m_AppStartCursor.IsActive()) m_AppStartCursor.Activate();
}

void Application::RunRandomCommand(const PropertyNode& command) {
    boost::shared_ptr<PropertyNode> seed = command.GetNode("seed");
    int32_t value = 0;
    // A seed is used only when the node exists, is enabled and its value parses; otherwise the
    // millisecond timer seeds the generator.
    if (seed && IsCommandEnabled(seed.get()) &&
        ReadInteger(*seed, "random", "value", value, "the timer seeds the generator")) {
        // Going through int64_t keeps the sign: -1 becomes 0xFFFFFFFFFFFFFFFF rather than
        // 0x00000000FFFFFFFF.
        Random::CreateInstance(static_cast<uint64_t>(static_cast<int64_t>(value)));
        return;
    }
    Random::CreateInstance(MillisecondTimer());
}

void Application::RunTaskManagerCommand(const PropertyNode& command) {
    if (IsFlagSet(command, "frame_by_frame")) {
        // Only the input handler's keys end a pause.
        HasRunBefore(m_InputHandler != nullptr, "taskmanager", "inputhandler");
        // The frame-by-frame manager holds the input handler only through a weak pointer.
        m_TaskManager.reset(new TaskManagerFrameByFrame(boost::weak_ptr<iTask>(m_InputHandler)));
    } else {
        m_TaskManager.reset(new TaskManagerTimed());
    }
    int32_t maxFps = 0;
    // An absent or malformed max_fps keeps the task manager's default rate.
    if (!ReadInteger(command, "taskmanager", "max_fps", maxFps, "the default frame rate stays")) {
        return;
    }
    if (maxFps <= 0) {
        // No frame rate to divide by: the default stays.
        KX2_LOG(LOG_WARNING, "Ignoring max_fps %d: it must be greater than 0", maxFps);
        return;
    }
    m_TaskManager->SetMaxFps(maxFps);
}

void Application::RunLogCommand(const PropertyNode& command) {
    // Both name lists end in null for GetEnum and ReadChoice; kOutputFlags lines up with kOutputs
    // by index.
    static const char* const kPriorities[] = {"info", "warning", "error", "critical", nullptr};
    static const char* const kOutputs[] = {"screen", "file", "all", nullptr};
    static const uint32_t kOutputFlags[] = {LOG_OUTPUT_SCREEN, LOG_OUTPUT_FILE,
                                            LOG_OUTPUT_SCREEN | LOG_OUTPUT_FILE};
    // The priority index becomes a single bit above the output flags: priority "error" is index 2,
    // giving 1u << 2 = 4, and an absent output takes index 2, "all", giving screen and file
    // together.
    const uint32_t flags = (1u << command.GetEnum("priority", kPriorities, 0)) |
                           kOutputFlags[command.GetEnum("output", kOutputs, 2)];
    // Every command carries its own "name", so this log is always "log".
    Log::SetGlobal(std::make_unique<Log>(flags, command.GetString("name"), GetBetaRegistryKey(), m_GameID));
    Log::GetGlobal()->AnnounceFileName();
    // Said where the log's own place is told: it depends on the home folder.
    const std::string home = kxsys::DescribeHomeFolder();
    if (!home.empty()) KX2_LOG(LOG_WARNING, "%s", home.c_str());
    // Checked once the log exists, so that a value it does not know is logged.
    ReadChoice(command, "log", "priority", kPriorities, 0);
    ReadChoice(command, "log", "output", kOutputs, 2);
    // Notes collected before the log existed are written now, each at its own priority.
    for (const auto& note : m_StartupNotes) KX2_LOG_STRING(note.first, note.second);
}

void Application::RunBetaFileArchiveCommand(const PropertyNode& command) {
    // Any earlier archive is replaced; the type comes from the "type" name as
    // ArchiveType::FromName reads it.
    m_FileArchive.reset(
        new FileArchive(command.GetString("file"), ArchiveType::FromName(command.GetString("type"))));
}

void Application::LoadClassProperties(const boost::shared_ptr<PropertyVector>& files) {
    static_cast<void>(files);
}

// Every later manager registers its functions into "kxr": a config.lua that
// took the table away would leave them all half made.
void Application::RunLuaCommand() {
    CreateScriptTable();
    if (!m_LuaState) return;
    m_LuaState->RunFile("engine/config.lua");
    // The check is that kxr is still a table once config.lua has run.
    if (m_LuaState->GetEngineTable().IsTable()) return;
    KX2_LOG(LOG_ERROR, "%s", "engine/config.lua replaced the table \"kxr\": start-up stops");
    SetRunning(false);
}

void Application::CreateScriptTable() {
    m_LuaState.reset(new LuaState());
    // The state is marked as the application's own, and its raw lua_State is stored so that a
    // later stop request has a script to reach.
    m_OwnsLuaState = true;
    m_InterruptibleScripts.store(m_LuaState->GetState());
    // A stop asked for before there was a script to stop.
    if (!IsRunning()) LuaState::RequestStop(m_LuaState->GetState());
    if (m_ObjectFactory) RegisterScriptResourceFactory(*m_ObjectFactory, m_LuaState);
    LuaTableRef kxr = m_LuaState->GetGlobal("kxr");
    // kxr becomes a fresh table, replacing any global of that name; the two functions below are
    // its first fields.
    kxr.AssignNewTable();
    lua_State* state = m_LuaState->GetState();
    LuaTableRef savedDataDir = kxr["getSavedDataDir"];
    // Each C function is wrapped by EngineFunction and pushed, then AssignFromStack moves it from
    // the stack into its kxr field.
    lua_pushcfunction(state, &EngineFunction<&PushSavedDataDirectory>);
    savedDataDir.AssignFromStack();
    LuaTableRef tempDir = kxr["getTempDir"];
    lua_pushcfunction(state, &EngineFunction<&PushTempDirectory>);
    tempDir.AssignFromStack();
}

void Application::CreateDataManager() {
    KX2_ASSERT(GetObjectFactory(), "");
    // The data manager is built with the object factory, whose registered factories make its
    // values.
    m_DataManager.reset(new DataManager(m_ObjectFactory));
}

void Application::CreateHighScoreManager(PropertyNode* command) {
    // Manifest text wins; GAME_HIGHSCORE_NAME and HIGHSCORES_VERSION fill in when it is empty, and
    // the scores load at once.
    const std::string onlineName =
        TextOrBasicString(command, "online_name", m_BasicProperties, "GAME_HIGHSCORE_NAME");
    const std::string version = TextOrBasicString(command, "version", m_BasicProperties, "HIGHSCORES_VERSION");
    m_HighScoreManager.reset(new HighScoreManager(onlineName, version));
    m_HighScoreManager->Load();
}

void Application::CreatePlayerManager(PropertyNode* command) {
    // Same fallback for the version, from PLAYERS_VERSION; players load at once.
    m_PlayerManager.reset(
        new PlayerManager(TextOrBasicString(command, "version", m_BasicProperties, "PLAYERS_VERSION")));
    m_PlayerManager->LoadPlayers();
}

// Takes whatever m_LuaState holds now, so "lua" belongs before this command.
void Application::CreateResourceManager() { m_ResourceManager = ResourceManager::Create(m_LuaState); }

// Also takes m_LuaState as it stands.
void Application::CreateGameSettings() { m_GameSettings = boost::make_shared<GameSettings>(m_LuaState); }

void Application::LoadSections(const PropertyNode& command, const std::string& listName) {
    // With no resource manager the sections are not requested.
    if (!m_ResourceManager) return;
    ForEachEnabled(*this, command, listName, "section",
                   [this](const std::string& section) { m_ResourceManager->WaitingFor(section, true); });
}

}  // namespace KX2
