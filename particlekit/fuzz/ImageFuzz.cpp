// Fuzz driver for the kit's image readers.
#include "particlekit/BitmapIO.h"
#include "particlekit/MemoryFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs over 16 MiB are skipped, which also keeps the size within the int that CMemoryFile
    // takes.
    if (size > (1u << 24))
        return 0;
    using Reader = bool (*)(CBitmapIO::CImage&, CBitmapIO::CFile*);
    // All seven readers see the same bytes.
    static const Reader readers[] = {CBitmapIO::Load,    CBitmapIO::LoadJpeg, CBitmapIO::LoadPng, CBitmapIO::LoadJpeg2000,
                                     CBitmapIO::LoadTga, CBitmapIO::LoadDds,  CBitmapIO::LoadPsd};
    for (Reader read : readers) {
        // Each reader gets a fresh memory file and image, so no read position or partial result
        // carries over.
        Engine::CMemoryFile memory(data, static_cast<int>(size));
        EmberParticles::CBitmapFile file(&memory);
        CBitmapIO::CImage image;
        if (read(image, &file) && (image.width <= 0 || image.height <= 0 || !image.pixels))
            __builtin_trap();  // success must come with a picture
    }
    return 0;
}
