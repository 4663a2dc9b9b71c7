#pragma once
#include "particlekit/AbstractFile.h"

namespace Engine {

// A memory buffer; over someone else's bytes it has capacity 0 and owns nothing.
class CMemoryFile : public CAbstractFile {
public:
    CMemoryFile() = default;  // empty, owned, writable
    CMemoryFile(const void* data, int size);
    ~CMemoryFile() override;
    CMemoryFile(const CMemoryFile&) = delete;
    CMemoryFile& operator=(const CMemoryFile&) = delete;

    int Read(void* dst, int count) override;
    int Write(const void* src, int count) override;
    int Seek(int offset, int origin) override;
    int Tell() override { return m_position; }
    int GetSize() override { return m_size; }

    int GetCapacity() const { return m_capacity; }
    const unsigned char* GetData() const { return m_data; }

private:
    int m_size = 0;
    int m_capacity = 0;
    int m_position = 0;
    unsigned char* m_data = nullptr;
    bool m_ownsData = true;
};

}  // namespace Engine
