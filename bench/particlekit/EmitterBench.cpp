// Particles simulated and quads built per second for an emitter of 1000 live particles.
#include "particlekit/EmberFile.h"
#include "particlekit/EmberParticleLibrary.h"
#include "particlekit/KitRandom.h"
#include "particlekit/MemoryFile.h"
#include "tools/emberwriter/EmberWriter.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace EmberParticles;
using namespace EmberParticles::EmberGraphics;

// Accepts every upload and discards it. DoNotOptimize on the source pointer and size keeps the
// copy call from being elided.
struct NullBuffer : IVertexBuffer2 {
    int Invalidate() override { return 0; }
    int Restore() override { return 0; }
    int CopyData(const void* src, int, int size, int) override
    {
        benchmark::DoNotOptimize(src);
        benchmark::DoNotOptimize(size);
        return 0;
    }
};

// Every call on this device succeeds except texture and bitmap creation, which return -1. Vertex
// buffers come back as NullBuffers, so building quads makes no real upload.
struct NullDevice : IDevice {
    int SetRenderState(int, int) override { return 0; }
    int SetBlendMode(int, int) override { return 0; }
    int CreateVertexBuffer2(IVertexBuffer2** out, int, int, unsigned, int) override
    {
        *out = new NullBuffer;
        return 0;
    }
    int CreateTexture(ITexture**, CBitmap*, int) override { return -1; }
    int CreateBitmap(CBitmap**, void*, int, int, int) override { return -1; }
    int SetWorldMatrix(const float*) override { return 0; }
    int SetTexture(int, ITexture*) override { return 0; }
    int RenderQuads2(IVertexBuffer2*, int, int, int) override { return 0; }
    int IsColorRGBA() override { return 1; }
};

// Reads go to a memory file over the writer's bytes, so those bytes must outlive the stream.
// Writes are dropped and return 0.
struct Stream : IEmberFileIO {
    explicit Stream(const EmberTools::Bytes& bytes) : file(bytes.data(), static_cast<int>(bytes.size())) {}
    int Read(void* dst, int count) override { return file.Read(dst, count); }
    int Write(const void*, int) override { return 0; }
    int Seek(int offset, int origin) override { return file.Seek(offset, origin); }
    int Tell() override { return file.Tell(); }
    Engine::CMemoryFile file;
};

// 1000 immortal particles that move, spin, turn with turbulence and change colour.
struct Scene {
    NullDevice device;
    CEmberParticleLibrary library{512};
    std::unique_ptr<IEmberFile> file;
    std::unique_ptr<IEmberParticleEmitter> emitter;

    // Builds an emitter description in memory, writes it to bytes and loads it back through the
    // library, so the emitter comes through the normal loading path. The library must be
    // initialized with the device before LoadEmberFile.
    Scene()
    {
        EmberTools::Layer layer;
        layer.flags = kBurst | kImmortal;
        layer.burstSize = 1000;
        layer.directionMode = 1;
        layer.curves[kLLife] = EmberTools::Curve::Constant(100);
        layer.curves[kLSize] = EmberTools::Curve::Constant(0.2f);
        layer.curves[kLOpacity] = EmberTools::Curve::Constant(1);
        layer.curves[kLSpeed] = EmberTools::Curve::Constant(30);
        layer.curves[kLSpin] = EmberTools::Curve::Constant(2);
        layer.curves[kLTurbulence] = EmberTools::Curve::Constant(50);
        layer.colour.keys = {{0, 1, 0.5f, 0, 1}, {1, 1, 0, 0, 0}};
        EmberTools::Emitter e;
        e.name = "bench";
        e.shape = 2;
        e.curves[kESpread] = EmberTools::Curve::Constant(6.28f);
        e.curves[kEShapeSize] = EmberTools::Curve::Constant(20);
        e.layers.push_back(layer);
        EmberTools::EmberFile f;
        f.emitters.push_back(e);
        library.Init(&device);
        const EmberTools::Bytes bytes = EmberTools::Write(f);
        Stream stream(bytes);
        file.reset(library.LoadEmberFile(&stream));
        emitter.reset(file->CreateEmitter("bench"));
        // Seeding the shared generator right before the first Move makes every run start from the
        // same random sequence.
        CKitRandom::Shared().Seed(1);
        // The first Move, at time 0, happens in setup, outside any timed loop.
        emitter->Move(0, 0.02f, 400, 300, 0, 1);
    }
};

void BM_SimulateParticles(benchmark::State& state)
{
    Scene scene;
    float t = 0.02f;
    for (auto _ : state) {
        // Each step runs Prepare and then Move at the same time t with the same 0.02 step. t grows
        // by 0.02 per iteration, so the simulation keeps advancing.
        scene.emitter->Prepare(t, 0.02f);
        scene.emitter->Move(t, 0.02f, 400, 300, 0, 1);
        t += 0.02f;
    }
    // The item count multiplies every iteration by the particle count read after the loop. This
    // matches the work done only while that count stays constant.
    state.SetItemsProcessed(state.iterations() * scene.emitter->GetNumParticles());
}
BENCHMARK(BM_SimulateParticles);

void BM_BuildQuads(benchmark::State& state)
{
    Scene scene;
    int quads = 0;
    // No Move runs between calls, so every iteration builds quads from the same particle state.
    // The item count uses the last call's result.
    for (auto _ : state)
        quads = scene.emitter->Render();
    state.SetItemsProcessed(state.iterations() * quads);
}
BENCHMARK(BM_BuildQuads);

}  // namespace
