// Fuzz driver for the .ember reader: whatever loads is also given textures,
// simulated and drawn for a few steps through a device that draws nothing.
#include "particlekit/EmberException.h"
#include "particlekit/EmberParticleEmitter.h"
#include "particlekit/EmberParticleLibrary.h"
#include "particlekit/Exception.h"
#include "particlekit/MemoryFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace EmberParticles;
using namespace EmberParticles::EmberGraphics;

// Texture handed out by NullDevice::CreateTexture; Invalidate and Restore just report 0.
struct NullTexture : ITexture {
    int Invalidate() override { return 0; }
    int Restore() override { return 0; }
};

// Vertex buffer whose CopyData ignores the vertices and returns 0, so quads filled by emitters go
// nowhere.
struct NullBuffer : IVertexBuffer2 {
    int Invalidate() override { return 0; }
    int Restore() override { return 0; }
    int CopyData(const void*, int, int, int) override { return 0; }
};

struct NullDevice : IDevice {
    int SetRenderState(int, int) override { return 0; }
    int SetBlendMode(int, int) override { return 0; }
    // Each create method allocates a new null object, returns it through out and reports 0.
    int CreateVertexBuffer2(IVertexBuffer2** out, int, int, unsigned, int) override
    {
        *out = new NullBuffer;
        return 0;
    }
    int CreateTexture(ITexture** out, CBitmap*, int) override
    {
        *out = new NullTexture;
        return 0;
    }
    // Builds a real CBitmap from the given pixels, size and flags; only drawing is stubbed out.
    int CreateBitmap(CBitmap** out, void* pixels, int width, int height, int flags) override
    {
        *out = new CBitmap(pixels, width, height, flags);
        return 0;
    }
    int SetWorldMatrix(const float*) override { return 0; }
    int SetTexture(int, ITexture*) override { return 0; }
    int RenderQuads2(IVertexBuffer2*, int, int, int) override { return 0; }
    int IsColorRGBA() override { return 1; }
};

struct Stream : IEmberFileIO {
    // The size_t length is narrowed to int for CMemoryFile; the driver's 16 MiB cap keeps it in
    // range. Write accepts nothing.
    Stream(const uint8_t* data, size_t size) : file(data, static_cast<int>(size)) {}
    int Read(void* dst, int count) override { return file.Read(dst, count); }
    int Write(const void*, int) override { return 0; }
    int Seek(int offset, int origin) override { return file.Seek(offset, origin); }
    int Tell() override { return file.Tell(); }
    Engine::CMemoryFile file;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    NullDevice device;
    CEmberParticleLibrary library(64);
    library.Init(&device);
    Stream stream(data, size);
    try {
        // The loaded file is owned here. A CEmberException or CEmberGraphicsException from
        // loading, texturing or simulating ends the input in the catch clauses below.
        std::unique_ptr<IEmberFile> file(library.LoadEmberFile(&stream));
        file->CreateTextures();
        for (int i = 0; i < file->GetNumEmitters(); ++i) {
            // The static_cast assumes each emitter in the file is a CEmberParticleEmitter. A copy
            // is simulated, so the file's own emitter stays as loaded.
            const auto& prototype = *static_cast<CEmberParticleEmitter*>(file->GetEmitter(i));
            std::unique_ptr<IEmberParticleEmitter> emitter(new CEmberParticleEmitter(prototype));
            // Eight steps of 0.1: step 3 prepares at time 0.3 with delta 0.1, and step & 1
            // alternates the second Render argument between 0 and 1.
            for (int step = 0; step < 8; ++step) {
                emitter->Prepare(step * 0.1f, 0.1f);
                emitter->Move(step * 0.1f, 0.1f, 1, 2, 0, 1);
                emitter->Render();
                emitter->Render(3, step & 1);
            }
        }
    } catch (const CEmberException&) {
    } catch (const EmberGraphics::CEmberGraphicsException&) {
    }
    return 0;
}
