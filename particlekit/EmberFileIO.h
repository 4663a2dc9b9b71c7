#pragma once
// The engine's input stream as the kit sees it, and that stream as a kit file.
#include "particlekit/AbstractFile.h"

namespace EmberParticles {

class IEmberFileIO {
public:
    virtual int Read(void* dst, int count) = 0;
    virtual int Write(const void* src, int count) = 0;
    // origin 0 from the start, 1 from the current position, 2 from the end
    virtual int Seek(int offset, int origin) = 0;
    virtual int Tell() = 0;
    virtual ~IEmberFileIO() = default;
};

class CEmberFileIO : public Engine::CAbstractFile {
public:
    explicit CEmberFileIO(IEmberFileIO* stream) : m_stream(stream) {}
    int Read(void* dst, int count) override { return m_stream->Read(dst, count); }
    int Write(const void* src, int count) override { return m_stream->Write(src, count); }
    int Seek(int offset, int origin) override { return m_stream->Seek(offset, origin); }
    int Tell() override { return m_stream->Tell(); }

private:
    IEmberFileIO* m_stream;
};

}  // namespace EmberParticles
