#pragma once
// The kit's process-wide log. Nothing in the program gives it a buffer or a
// file, so by default what is sent to it goes nowhere.
#include <cstdio>
#include <string>

namespace Engine {

class CLog {
public:
    static CLog& Shared();
    ~CLog();

    // For a build that turns the log on.
    void Configure(const char* fileName, int bufferSize, bool closeAfterEachMessage);
    void SetDisabled(bool disabled) { m_disabled = disabled; }
    void SetIndent(int level) { m_indent = level; }

    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    void Write(const char* text);

    bool m_closeAfterEach = false;
    FILE* m_stream = nullptr;
    std::string m_fileName;
    int m_indent = 0;
    bool m_disabled = false;
    char* m_buffer = nullptr;
    int m_bufferSize = 0;
};

}  // namespace Engine
