#pragma once
// The kit reads through its own small file interface, not the engine's.

namespace Engine {

class CAbstractFile {
public:
    virtual ~CAbstractFile() = default;
    virtual int Read(void* dst, int count) = 0;
    virtual int Write(const void* src, int count) = 0;
    // origin 0 from the start, 1 from the current position, 2 the end
    virtual int Seek(int offset, int origin) = 0;
    virtual int Tell() = 0;
    virtual int GetSize();
    virtual int Skip(int count);
};

}  // namespace Engine
