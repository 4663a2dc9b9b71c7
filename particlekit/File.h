#pragma once
#include "particlekit/AbstractFile.h"

#include <cstdio>
#include <memory>
#include <string>

namespace Engine {

class CStdioFile;
class CInFile;

// Process-wide settings for opening files by name.
struct SFileOpenSettings {
    bool enabled = true;
    std::string rootFolder;
    static SFileOpenSettings& Shared();
};

// A file opened by name for reading; all reading goes through a window over it.
class CFile : public CAbstractFile {
public:
    CFile();
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    bool Open(const char* name);
    void Close();
    const std::string& GetName() const { return m_name; }

    int Read(void* dst, int count) override;
    int Write(const void* src, int count) override;
    int Seek(int offset, int origin) override;
    int Tell() override;
    int GetSize() override;

private:
    FILE* m_stream = nullptr;
    std::unique_ptr<CStdioFile> m_stdio;
    std::unique_ptr<CInFile> m_window;
    std::string m_name;
};

}  // namespace Engine
