#pragma once

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/SmartPtr.h"
#include "engine/framework/MouseCursorCounter.h"
#include "engine/script/LuaTableRef.h"
#include "platform/win32/Win32.h"

struct lua_State;

namespace KX2 {

class BasicProperties;
class BetaMetrics;
class CheatManager;
class ComponentMover;
class DataManager;
class DebugMenu;
class BaseObject;
class FileArchive;
class GameSettings;
class GameWindow;
class HighScoreManager;
class ImageManager;
class InputHandler;
class LuaState;
class MessageSender;
class ObjectFactory;
class ParticleManager;
class PlayerManager;
class Renderer;
class ResourceManager;
class SceneManager;
class SoundManager;
class TaskManager;
class AnimTree;
class AbstractProperty;
class GameTree;
class PropertyNode;
class PropertyVector;
class TaskRender;
class TaskTickUpdate;

// The one application object. Each manager stays empty until the command or
// step that creates it has run.
class Application {
public:
    explicit Application(const std::string& manifestName);
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The installed application; null when there is none.
    static Application* Instance();
    // Takes over the application (releasing any previous one); empty clears it.
    static void SetInstance(const boost::shared_ptr<Application>& application);

    const std::string& GetGameID() const { return m_GameID; }
    int32_t GetWrapperID() const { return m_WrapperID; }
    const std::string& GetManifestName() const { return m_ManifestName; }
    // The key under the current user that receives the log's and the beta
    // metrics' values.
    std::string GetBetaRegistryKey() const;

    boost::shared_ptr<DataManager> GetDataManager() const { return m_DataManager; }
    boost::shared_ptr<HighScoreManager> GetHighScoreManager() const { return m_HighScoreManager; }
    boost::shared_ptr<PlayerManager> GetPlayerManager() const { return m_PlayerManager; }
    boost::shared_ptr<ObjectFactory> GetObjectFactory() const { return m_ObjectFactory; }
    boost::shared_ptr<ResourceManager> GetResourceManager() const { return m_ResourceManager; }
    boost::shared_ptr<ImageManager> GetImageManager() const { return m_ImageManager; }
    boost::shared_ptr<TaskManager> GetTaskManager() const { return m_TaskManager; }
    boost::shared_ptr<GameWindow> GetGameWindow() const { return m_GameWindow; }
    boost::shared_ptr<MessageSender> GetMessageSender() const { return m_MessageSender; }
    boost::shared_ptr<InputHandler> GetInputHandler() const { return m_InputHandler; }
    boost::shared_ptr<SoundManager> GetSoundManager() const { return m_SoundManager; }
    boost::shared_ptr<GameSettings> GetGameSettings() const { return m_GameSettings; }
    boost::shared_ptr<Renderer> GetRenderer() const { return m_Renderer; }
    boost::shared_ptr<CheatManager> GetCheatManager() const { return m_CheatManager; }
    boost::shared_ptr<ParticleManager> GetParticleManager() const { return m_ParticleManager; }
    boost::shared_ptr<SceneManager> GetSceneManager() const { return m_SceneManager; }
    boost::shared_ptr<FileArchive> GetFileArchive() const { return m_FileArchive; }
    boost::shared_ptr<BetaMetrics> GetBetaMetrics() const { return m_BetaMetrics; }
    boost::shared_ptr<BasicProperties> GetBasicProperties() const { return m_BasicProperties; }
    boost::shared_ptr<LuaState> GetLuaState() const { return m_LuaState; }
    boost::shared_ptr<AnimTree> GetAnimTree() const { return m_AnimTree; }
    GameTree* GetGameTree() const { return m_GameTree.get(); }
    ComponentMover* GetComponentMover() const { return m_ComponentMover.get(); }
    DebugMenu* GetDebugMenu() const { return m_DebugMenu.get(); }
    boost::shared_ptr<TaskRender> GetTaskRender() const { return m_TaskRender; }
    boost::shared_ptr<TaskTickUpdate> GetTaskTickUpdate() const { return m_TaskTickUpdate; }
    const std::string& GetWorkingDirectory() const { return m_WorkingDirectory; }
    bool IsFullscreen() const { return m_Fullscreen; }
    bool IsWideScreenContent() const { return m_WideScreenContent; }

    // The whole start-up, frame loop and shut-down.
    virtual void Run();
    virtual void BuildDebugMenu();
    virtual void RegisterFactories();
    virtual bool DetermineWorkingDirectory();
    virtual bool LoadManifest();
    virtual void ParseCommand(AbstractProperty* command);
    virtual void Connect();
    virtual void BuildTree() {}
    // Runs frames until the running flag is cleared; without a window it
    // runs headless.
    virtual void MessageLoop();
    virtual void CreateScenes() {}
    virtual void RegisterCheats();
    virtual void SaveState();
    virtual void Cleanup();
    virtual void CreateDataManager();
    virtual void LoadClassProperties(const boost::shared_ptr<PropertyVector>& files);
    virtual void CreateHighScoreManager(PropertyNode* command);
    virtual void CreatePlayerManager(PropertyNode* command);
    virtual void CreateObjectFactory();
    virtual void CreateResourceManager();
    virtual void CreateScriptTable();
    virtual void CreateGameSettings();
    // The renderer of the command "renderer": OpenGL when asked for, else Direct3D.
    virtual boost::shared_ptr<Renderer> CreateRenderer(bool openGL);
    virtual bool IsCommandEnabled(const PropertyNode* node) const;

    // True when another instance of this game runs; otherwise this instance
    // holds the game's lock until it is destroyed.
    bool IsInstanceRunningOnSystem();
    // Lets the next instance start; the destructor's part.
    void ReleaseInstanceLock();
    bool OnCheat(int parameter);
    // The handler of the application's own debug-menu entries.
    static int OnDebugMenuMessage(BaseObject* target, BaseObject* item);
    LuaTableRef GetLuaGlobal(const std::string& name);
    // Queues the enabled sections of the command's list for loading.
    void LoadSections(const PropertyNode& command, const std::string& listName);

    // A flag counts as set when present with any text but "" and "false".
    static bool IsFlagSet(const PropertyNode& node, const std::string& id);

    // Cleared when the window closes, or by the host from another thread;
    // the frame loop then ends.
    bool IsRunning() const { return m_Running.load(); }
    void SetRunning(bool running) { m_Running.store(running); }
    // Ends the frame loop and stops a running script, which may be stuck in
    // an endless loop; touches only atomics and the interpreter's hook, so a
    // signal handler may call it.
    void RequestStop();

protected:
    // Folders tried in order for the manifest.
    virtual std::vector<std::string> GetDataFolderCandidates() const;

    // In the user's runtime folder, else the game's temp folder.
    std::string GetInstanceLockFileName() const;

    static uint32_t MillisecondTimer();
    // The log's line between start-up and the frames: the title and version.
    void LogTitle();
    // After it RequestStop reaches the scripts no more, and the interpreter
    // may be used for saving and then closed.
    void StopInterruptingScripts();
    void RunApplicationCommand(const PropertyNode& command);
    void RunCheckInstanceCommand();
    void RunBasicPropertiesCommand();
    void RunLuaCommand();
    void RunBetaMetricsCommand();
    void RunSettingsManagerCommand();
    void RunDataManagerCommand(const PropertyNode& command);
    void RunResourceManagerCommand(const PropertyNode& command);
    void RunGameWindowCommand(const PropertyNode& command);
    void RunRendererCommand(const PropertyNode& command);
    void RunHardwareCheckCommand(const PropertyNode& command);
    void RunParticleManagerCommand();
    void RunSoundManagerCommand();
    void RunRandomCommand(const PropertyNode& command);
    void RunTaskManagerCommand(const PropertyNode& command);
    void RunLogCommand(const PropertyNode& command);
    void RunBetaFileArchiveCommand(const PropertyNode& command);
    // Builds the menu, makes it a listener and hands it to the managers.
    void ConnectDebugMenu();

    boost::shared_ptr<DataManager> m_DataManager;
    boost::shared_ptr<HighScoreManager> m_HighScoreManager;
    boost::shared_ptr<PlayerManager> m_PlayerManager;
    boost::shared_ptr<ObjectFactory> m_ObjectFactory;
    boost::shared_ptr<ResourceManager> m_ResourceManager;
    boost::shared_ptr<ImageManager> m_ImageManager;
    boost::shared_ptr<TaskManager> m_TaskManager;
    boost::shared_ptr<GameWindow> m_GameWindow;
    boost::shared_ptr<MessageSender> m_MessageSender;
    boost::shared_ptr<InputHandler> m_InputHandler;
    boost::shared_ptr<SoundManager> m_SoundManager;
    boost::shared_ptr<GameSettings> m_GameSettings;
    boost::shared_ptr<Renderer> m_Renderer;
    boost::shared_ptr<CheatManager> m_CheatManager;
    boost::shared_ptr<ParticleManager> m_ParticleManager;
    boost::shared_ptr<SceneManager> m_SceneManager;
    boost::shared_ptr<FileArchive> m_FileArchive;
    boost::shared_ptr<BetaMetrics> m_BetaMetrics;
    boost::shared_ptr<BasicProperties> m_BasicProperties;
    boost::shared_ptr<LuaState> m_LuaState;
    // Set by CreateScriptTable: only a state the application made is closed
    // by Cleanup, since hosts and tests hand in states they keep using.
    bool m_OwnsLuaState = false;
    boost::shared_ptr<AnimTree> m_AnimTree;
    boost::shared_ptr<TaskRender> m_TaskRender;
    boost::shared_ptr<TaskTickUpdate> m_TaskTickUpdate;
    SmartPtr<GameTree> m_GameTree;
    SmartPtr<DebugMenu> m_DebugMenu;
    SmartPtr<ComponentMover> m_ComponentMover;
    std::string m_ManifestName;
    std::string m_GameID = "<untitled>";
    MouseCursorCounter m_AppStartCursor{5, nullptr};
    std::string m_WorkingDirectory;
    // What the data-folder search has to say, logged once the log exists.
    std::vector<std::pair<uint32_t, std::string>> m_StartupNotes;
    HWND m_ParentWindow = nullptr;
    bool m_Fullscreen = true;
    bool m_WideScreenContent = false;
    std::atomic<bool> m_Running{true};
    // The interpreter RequestStop stops, and how many RequestStop calls are
    // using it right now.
    std::atomic<lua_State*> m_InterruptibleScripts{nullptr};
    std::atomic<int> m_StopsInProgress{0};
    // The single-instance lock file's descriptor, -1 when not held.
    int m_InstanceMutex = -1;
    int32_t m_WrapperID = -1;
};

}  // namespace KX2
