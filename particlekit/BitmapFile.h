/*
 * Declares the reader interface the image decoders take, and an adapter that forwards reads,
 * seeks, size and position to an Engine::CAbstractFile it holds by raw pointer and never deletes.
 */
#pragma once
// The image readers' input, and a kit file presented to them.
#include "particlekit/AbstractFile.h"

namespace CBitmapIO {

class CFile {
public:
    virtual ~CFile() = default;
    virtual int Read(void* dst, int count) = 0;
    virtual int Write(const void* src, int count) = 0;
    virtual int GetSize() = 0;
    virtual int Seek(int offset, int origin) = 0;
    virtual int Tell() = 0;
};

}  // namespace CBitmapIO

namespace EmberParticles {

class CBitmapFile : public CBitmapIO::CFile {
public:
    explicit CBitmapFile(Engine::CAbstractFile* file) : m_file(file) {}
    int Read(void* dst, int count) override { return m_file->Read(dst, count); }
    // Writes are dropped, with 0 bytes reported as written.
    int Write(const void*, int) override { return 0; }
    int GetSize() override { return m_file->GetSize(); }
    int Seek(int offset, int origin) override { return m_file->Seek(offset, origin); }
    int Tell() override { return m_file->Tell(); }

private:
    Engine::CAbstractFile* m_file;
};

}  // namespace EmberParticles
