#pragma once
#include "particlekit/AbstractFile.h"

#include <cstdio>

namespace Engine {

// A C stream, not owned: whoever opened it closes it.
class CStdioFile : public CAbstractFile {
public:
    explicit CStdioFile(FILE* stream) : m_stream(stream) {}
    int Read(void* dst, int count) override;
    int Write(const void* src, int count) override;
    int Seek(int offset, int origin) override;  // 0 on success, as the C library
    int Tell() override;
    int GetSize() override;

private:
    FILE* m_stream;
};

}  // namespace Engine
