// One frame of the screen saver on the bundled data, 800 x 600 through the
// CPU rasterizer, with its snow and sparks running and with them hidden.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/framework/Scene.h"
#include "engine/framework/SceneManager.h"
#include "engine/framework/TaskManager.h"
#include "platform/d3d9/D3D9Layer.h"
#include "source/VelmorantScreensaverApp.h"
#include "tests/source/HeadlessWindow.h"

namespace {

class BenchApp : public VelmorantScreensaverApp {
public:
    std::vector<std::string> GetDataFolderCandidates() const override {
        return {std::string(KX2_SOURCE_DIR) + "/data"};
    }
};

// The frame budget at the saver's 30 frames a second is 33 ms; the CPU
// column counts every thread of the process, the rasterizer's pool too.
void SaverFrame(benchmark::State& state, bool particles) {
    const std::filesystem::path start = std::filesystem::current_path();
    const std::string home = std::filesystem::temp_directory_path() / ("kx2-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    D3D9Layer::Options options;
    options.headless = true;
    D3D9Layer::SetOptions(options);
    D3D9Layer::SetLogSink([](D3D9Layer::LogLevel, const std::string&) {});
    D3D9Layer::SetPresentHandler([](HWND, const uint32_t*, int, int, int) { return true; });
    {
        KX2Test::HeadlessWindow window("SaverFrameBench", 800, 600);
        auto app = boost::make_shared<BenchApp>();
        KX2::Application::SetInstance(app);
        app->UseWindow(window.Get());
        app->DetermineWorkingDirectory();
        app->CreateObjectFactory();
        if (!app->LoadManifest()) {
            state.SkipWithError("no manifest");
            return;
        }
        app->Connect();
        app->BuildTree();
        const boost::shared_ptr<KX2::TaskManager> tasks = app->GetTaskManager();
        // Past the first snow's fall: the windows are full.
        for (int i = 0; i < 200; ++i) tasks->RunTasks(33);
        if (!particles) {
            const KX2::SmartPtr<KX2::Scene> scene = app->GetSceneManager()->GetRunningScene();
            for (const char* name : {"PARTICLE_WINDOW_L", "PARTICLE_WINDOW_R", "SPARKS"})
                if (KX2::GameNode* node = scene->GetChild(name, true)) node->SetVisible(false);
        }
        for (auto _ : state) tasks->RunTasks(33);
        app->Cleanup();
        KX2::Application::SetInstance({});
    }
    D3D9Layer::SetPresentHandler(nullptr);
    D3D9Layer::SetLogSink(nullptr);
    std::filesystem::current_path(start);
    std::filesystem::remove_all(home);
}

BENCHMARK_CAPTURE(SaverFrame, particles, true)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(SaverFrame, without_particles, false)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
