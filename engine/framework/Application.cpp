#include "engine/framework/Application.h"

#include <mutex>

namespace KX2 {

namespace {

std::mutex g_InstanceMutex;
boost::shared_ptr<Application> g_Instance;
Application* g_InstancePointer = nullptr;

}  // namespace

Application::Application(const std::string& manifestName) : m_ManifestName(manifestName) {}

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

}  // namespace KX2
