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

uint32_t Application::MillisecondTimer() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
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

void Application::BuildDebugMenu() {}

void Application::RegisterCheats() {}

bool Application::OnCheat(int parameter) {
    static_cast<void>(parameter);
    return false;
}

LuaTableRef Application::GetLuaGlobal(const std::string& name) {
    return m_LuaState->GetGlobal(name);
}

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
