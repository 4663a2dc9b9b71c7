// emberpreview: runs one emitter of an .ember file for some seconds at 50 steps
// a second, centred in a small picture, and writes what it draws as a PNG.
#include "particlekit/EmberException.h"
#include "particlekit/EmberParticleLibrary.h"
#include "particlekit/Exception.h"
#include "tools/emberwriter/ImageEncode.h"
#include "tools/emberwriter/RecordingDevice.h"
#include "tools/emberwriter/SoftwareCanvas.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace EmberParticles;

int main(int argc, char** argv)
{
    // Four arguments are required; exit code 2 marks a usage error, and 1 marks a failed run.
    if (argc < 5) {
        std::fprintf(stderr, "usage: emberpreview FILE.ember EMITTER SECONDS OUT.png [WIDTH HEIGHT]\n");
        return 2;
    }
    const float seconds = std::strtof(argv[3], nullptr);
    // Width and height are read only when both are given; with just five arguments the 256 default
    // stays.
    const int width = argc > 6 ? std::atoi(argv[5]) : 256;
    const int height = argc > 6 ? std::atoi(argv[6]) : 256;
    // The negated test also rejects NaN, and strtof returns 0 for text that is no number, so such
    // input previews time 0 only.
    if (!(seconds >= 0) || seconds > 3600 || width <= 0 || height <= 0 || width > 4096 || height > 4096) {
        std::fprintf(stderr, "emberpreview: seconds 0 to 3600, sizes 1 to 4096\n");
        return 2;
    }
    EmberTools::RecordingDevice device;
    CEmberParticleLibrary library(512);
    try {
        library.Init(&device);
        std::unique_ptr<IEmberFile> file(library.LoadEmberFile(argv[1]));
        file->CreateTextures();
        std::unique_ptr<IEmberParticleEmitter> emitter(file->CreateEmitter(argv[2]));
        const float dt = 0.02f;
        // Steps are 0.02 seconds, 50 a second: for 1 second, steps is 50 and the loop below runs
        // 51 times, from t = 0 to t = 1.
        const int steps = static_cast<int>(seconds / dt);
        for (int i = 0; i <= steps; ++i) {
            emitter->Prepare(i * dt, dt);
            // The emitter sits at the picture's centre, for example 128, 128 for the default 256
            // by 256.
            emitter->Move(i * dt, dt, width / 2.0f, height / 2.0f, 0, 1);
        }
        // Only the final state is drawn, once, into the recording device after all steps.
        emitter->Render();
    } catch (const CEmberException& e) {
        std::fprintf(stderr, "emberpreview: %s\n", e.GetMessage());
        return 1;
    } catch (const EmberGraphics::CEmberGraphicsException& e) {
        std::fprintf(stderr, "emberpreview: %s (%d)\n", e.GetMessage(), e.GetResult());
        return 1;
    }
    // The recorded quads are rasterised only after the library calls ended without an exception.
    const auto canvas = EmberTools::RasterizeQuads(device, width, height);
    if (!EmberTools::WriteFile(argv[4], EmberTools::EncodePng(canvas.data(), width, height))) {
        std::fprintf(stderr, "emberpreview: cannot write %s\n", argv[4]);
        return 1;
    }
    std::printf("%zu quads drawn\n", device.quads.size());
    return 0;
}
