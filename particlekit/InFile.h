#pragma once
#include "particlekit/AbstractFile.h"

namespace Engine {

// A window onto a parent file (not owned); never reads past its end.
class CInFile : public CAbstractFile {
public:
    explicit CInFile(CAbstractFile* parent);
    int Read(void* dst, int count) override;
    int Write(const void* src, int count) override;
    int Seek(int offset, int origin) override;
    int Tell() override;

private:
    int Available(int count) const;

    int m_start = 0;
    int m_size = 0;
    CAbstractFile* m_parent;
    int m_position = 0;  // absolute offset in the parent
};

}  // namespace Engine
