/*
 * Implements the kit's file classes, the little-endian archive readers, the exception text and the
 * shared log. CFile::Open opens a C stream, wraps it in a CStdioFile and wraps that in a CInFile
 * window, and every CFile read or seek then goes through the window, which goes through the stdio
 * wrapper. Across these classes Seek origins 0, 1 and 2 mean from the start, from the current
 * position and from the end. The Read helpers throw CException on any short read, and
 * RequireRemaining checks a size against the bytes left before anything is read.
 */
#include "particlekit/AbstractFile.h"
#include "particlekit/Archive.h"
#include "particlekit/Exception.h"
#include "particlekit/File.h"
#include "particlekit/InFile.h"
#include "particlekit/Log.h"
#include "particlekit/MemoryFile.h"
#include "particlekit/StdioFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace Engine {

// Saves the position, seeks to the end, takes Tell as the size, then seeks back with origin 0, so
// the caller's position is kept when both seeks succeed.
int CAbstractFile::GetSize()
{
    const int position = Tell();
    Seek(0, 2);
    const int size = Tell();
    Seek(position, 0);
    return size;
}

// Skip's result is whatever the subclass's Seek returns for a relative move.
int CAbstractFile::Skip(int count) { return Seek(count, 1); }

int CStdioFile::Read(void* dst, int count)
{
    // A zero or negative count returns before fread, so the size_t cast never turns a negative
    // count into a huge one.
    if (count <= 0)
        return 0;
    return static_cast<int>(std::fread(dst, 1, static_cast<size_t>(count), m_stream));
}

int CStdioFile::Write(const void* src, int count)
{
    if (count <= 0)
        return 0;
    return static_cast<int>(std::fwrite(src, 1, static_cast<size_t>(count), m_stream));
}

int CStdioFile::Seek(int offset, int origin)
{
    // Origins outside 0..2 return -1 before the table is indexed; otherwise the result is fseek's,
    // 0 on success, not the new position.
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2)
        return -1;
    return std::fseek(m_stream, offset, whence[origin]);
}

int CStdioFile::Tell() { return static_cast<int>(std::ftell(m_stream)); }

// The same save, seek and restore as the base class, kept in long until the final narrowing to
// int.
int CStdioFile::GetSize()
{
    const long position = std::ftell(m_stream);
    std::fseek(m_stream, 0, SEEK_END);
    const long size = std::ftell(m_stream);
    std::fseek(m_stream, position, SEEK_SET);
    return static_cast<int>(size);
}

// The window spans the whole parent: its size is the parent's size, the parent is rewound to 0 and
// m_start stays 0; a size below -1 throws, while -1 passes.
CInFile::CInFile(CAbstractFile* parent) : m_parent(parent)
{
    m_size = parent->GetSize();
    if (m_size < -1)
        throw CException("CInFile : Requested size is invalid (%d < %d)", m_size, -1);
    m_parent->Seek(0, 0);
    m_position = 0;
}

// Clamps count to the bytes left before the window's end; with start 0, size 100 and position 90,
// a count of 20 gives 10, and a negative count gives 0.
int CInFile::Available(int count) const
{
    return std::max(0, std::min(count, m_start + m_size - m_position));
}

int CInFile::Read(void* dst, int count)
{
    const int n = Available(count);
    if (n == 0)
        return 0;
    // The position moves only by what the parent actually read; a negative result leaves it
    // unchanged and is still returned.
    const int got = m_parent->Read(dst, n);
    m_position += std::max(0, got);
    return got;
}

int CInFile::Write(const void* src, int count)
{
    const int n = Available(count);
    if (n == 0)
        return 0;
    const int put = m_parent->Write(src, n);
    m_position += std::max(0, put);
    return put;
}

int CInFile::Seek(int offset, int origin)
{
    // Works in long long so start plus offset cannot overflow int; origin 2 ignores the offset and
    // any other origin keeps the current position.
    long long position = m_position;
    if (origin == 0)
        position = static_cast<long long>(m_start) + offset;
    else if (origin == 1)
        position += offset;
    else if (origin == 2)
        position = static_cast<long long>(m_start) + m_size;
    // Clamps into the window; with size 100, Seek(500, 0) lands on 100 and Seek(-5, 1) from 3
    // lands on 0.
    position = std::max<long long>(m_start, std::min<long long>(position, static_cast<long long>(m_start) + m_size));
    m_position = static_cast<int>(position);
    // The parent is always seeked absolutely, and the result is the parent's Seek result minus
    // m_start, not the clamped position.
    return m_parent->Seek(m_position, 0) - m_start;
}

// The position is taken from the parent, so it reflects any reads made on the parent directly.
int CInFile::Tell() { return m_parent->Tell() - m_start; }

// Wraps the caller's bytes without copying; not owning them makes Write return 0 and the
// destructor leave them alone, and a negative size becomes 0.
CMemoryFile::CMemoryFile(const void* data, int size)
    : m_size(std::max(0, size)),
      m_data(static_cast<unsigned char*>(const_cast<void*>(data))),
      m_ownsData(false)
{
}

CMemoryFile::~CMemoryFile()
{
    if (m_ownsData)
        std::free(m_data);
}

int CMemoryFile::Read(void* dst, int count)
{
    // Seek can leave a negative position, which reads nothing; with size 10, position 8 and count
    // 5, two bytes are copied.
    if (m_position < 0)
        return 0;
    const long long n = std::min<long long>(count, static_cast<long long>(m_size) - m_position);
    if (n <= 0)
        return 0;
    std::memcpy(dst, m_data + m_position, static_cast<size_t>(n));
    m_position += static_cast<int>(n);
    return static_cast<int>(n);
}

int CMemoryFile::Write(const void* src, int count)
{
    // Only an owned buffer is written, and a write whose end would pass INT_MAX is refused.
    if (!m_ownsData || count <= 0 || m_position < 0)
        return 0;
    const long long end = static_cast<long long>(m_position) + count;
    if (end > INT_MAX)
        return 0;
    // Capacity starts at 128 and doubles until it covers end, capped at INT_MAX; from 0 with end
    // 300 it goes 128, 256, 512. If realloc fails, bad_alloc leaves the old buffer in place.
    if (end >= m_capacity) {
        long long capacity = m_capacity == 0 ? 128 : m_capacity;
        while (capacity < end)
            capacity *= 2;
        capacity = std::min<long long>(capacity, INT_MAX);
        auto* data = static_cast<unsigned char*>(std::realloc(m_data, static_cast<size_t>(capacity)));
        if (!data)
            throw std::bad_alloc();
        // A seek past the end leaves a gap; it reads as zeros.
        if (m_position > m_size)
            std::memset(data + m_size, 0, static_cast<size_t>(m_position - m_size));
        m_data = data;
        m_capacity = static_cast<int>(capacity);
    } else if (m_position > m_size) {
        std::memset(m_data + m_size, 0, static_cast<size_t>(m_position - m_size));
    }
    std::memcpy(m_data + m_position, src, static_cast<size_t>(count));
    m_position = static_cast<int>(end);
    // Overwriting inside the data keeps the size; only writing past it grows it.
    m_size = std::max(m_size, m_position);
    return count;
}

// Origin 0 stores the offset unchecked, even negative or past the end, and every branch returns
// the new position rather than a status.
int CMemoryFile::Seek(int offset, int origin)
{
    if (origin == 0) {
        m_position = offset;
        return offset;
    }
    if (origin == 1)
        m_position = static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, static_cast<long long>(m_position) + offset)));
    else if (origin == 2)
        m_position = m_size;
    return m_position;
}

// Created on the first call and shared by every CFile::Open.
SFileOpenSettings& SFileOpenSettings::Shared()
{
    static SFileOpenSettings settings;
    return settings;
}

CFile::CFile() = default;
CFile::~CFile() { Close(); }

// Closes first, so a failed open leaves the file closed. Backslashes become slashes, and m_name
// keeps the name without the root: root "data" with "fx\fire.bin" stores "fx/fire.bin" and opens
// "data/fx/fire.bin".
bool CFile::Open(const char* name)
{
    Close();
    const SFileOpenSettings& settings = SFileOpenSettings::Shared();
    if (!settings.enabled || !name)
        return false;
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    m_name = path;
    if (!settings.rootFolder.empty())
        path = settings.rootFolder + "/" + path;
    m_stream = std::fopen(path.c_str(), "rb");
    if (!m_stream) {
        // The log line shows the name as passed, before slash conversion and the root folder.
        CLog::Shared().Printf("CFile::Open(...) : Unable to open file '%s': %s", name, std::strerror(errno));
        m_name.clear();
        return false;
    }
    // The window's constructor rewinds the stdio wrapper to 0, so the stream starts at its
    // beginning.
    m_stdio = std::make_unique<CStdioFile>(m_stream);
    m_window = std::make_unique<CInFile>(m_stdio.get());
    return true;
}

// The window goes first, then the stream is closed; with nothing open every step does nothing,
// which lets the destructor call Close unconditionally.
void CFile::Close()
{
    m_name.clear();
    m_window.reset();
    if (m_stream)
        std::fclose(m_stream);
    m_stream = nullptr;
    m_stdio.reset();
}

// With no open window, Read and GetSize give 0 and Seek and Tell -1; Write gives 0 always because
// the stream is opened "rb".
int CFile::Read(void* dst, int count) { return m_window ? m_window->Read(dst, count) : 0; }
int CFile::Write(const void*, int) { return 0; }
int CFile::Seek(int offset, int origin) { return m_window ? m_window->Seek(offset, origin) : -1; }
int CFile::Tell() { return m_window ? m_window->Tell() : -1; }
// The window has no GetSize of its own, so this seeks the window to its end and back.
int CFile::GetSize() { return m_window ? m_window->GetSize() : 0; }

// Formats the printf-style arguments into the message once, at construction.
CException::CException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_message.FormatV(format, args);
    va_end(args);
}

namespace {
// The asked count is clamped to INT_MAX before it is narrowed for the message.
[[noreturn]] void ThrowShortRead(long long asked, long long got)
{
    throw CException("Archive serialization error: Cannot read %d bytes, %d readed",
                     static_cast<int>(std::min<long long>(asked, INT_MAX)), static_cast<int>(got));
}
}  // namespace

// Any mismatch throws, including a negative result from the file.
void ReadExact(CAbstractFile& file, void* dst, int count)
{
    const int got = file.Read(dst, count);
    if (got != count)
        ThrowShortRead(count, got);
}

// Little-endian: bytes 01 02 00 00 give 513. The top byte is widened first so shifting it by 24
// cannot reach an int's sign bit.
uint32_t ReadU32(CAbstractFile& file)
{
    unsigned char b[4];
    ReadExact(file, b, 4);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// Reinterprets the four bytes as a float by memcpy rather than by converting the integer's value.
float ReadF32(CAbstractFile& file)
{
    const uint32_t bits = ReadU32(file);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool ReadBool32(CAbstractFile& file) { return ReadU32(file) != 0; }

bool ReadBool8(CAbstractFile& file)
{
    unsigned char b;
    ReadExact(file, &b, 1);
    return b != 0;
}

// One byte gives the length unless it is 0xFF; then a 16-bit length follows, and from 0xFFFE up a
// 32-bit one. "05" gives 5, "FF 10 00" gives 16.
uint32_t ReadStringLength(CAbstractFile& file)
{
    unsigned char b;
    ReadExact(file, &b, 1);
    if (b != 0xFF)
        return b;
    unsigned char w[2];
    ReadExact(file, w, 2);
    const uint32_t length = w[0] | (w[1] << 8);
    if (length < 0xFFFE)
        return length;
    return ReadU32(file);
}

// The remaining-bytes check comes first, so an oversized length throws instead of seeking past the
// end.
void SkipString(CAbstractFile& file)
{
    const uint32_t length = ReadStringLength(file);
    RequireRemaining(file, length);
    file.Skip(static_cast<int>(length));
}

// Remaining is floored at 0 and the product is taken in 64 bits; 10 records of 12 bytes with 100
// bytes left need 120 and throw.
void RequireRemaining(CAbstractFile& file, uint64_t count, uint64_t itemSize)
{
    const long long remaining = std::max(0, file.GetSize() - file.Tell());
    // Counts above 2^32 cannot come from a u32 field times a record size.
    const uint64_t needed = count * itemSize;
    if (needed > static_cast<uint64_t>(remaining))
        ThrowShortRead(static_cast<long long>(std::min<uint64_t>(needed, INT_MAX)), remaining);
}

// A function-local static; its destructor closes the stream and frees the buffer at exit.
CLog& CLog::Shared()
{
    static CLog log;
    return log;
}

CLog::~CLog()
{
    if (m_stream)
        std::fclose(m_stream);
    std::free(m_buffer);
}

// A buffer size of 2 or less leaves no buffer, so Printf does nothing. With closeAfterEachMessage
// off, the file is opened here in append mode; otherwise it is opened per message.
void CLog::Configure(const char* fileName, int bufferSize, bool closeAfterEachMessage)
{
    if (m_stream)
        std::fclose(m_stream);
    m_stream = nullptr;
    m_fileName = fileName ? fileName : "";
    m_closeAfterEach = closeAfterEachMessage;
    std::free(m_buffer);
    m_buffer = bufferSize > 2 ? static_cast<char*>(std::malloc(static_cast<size_t>(bufferSize))) : nullptr;
    m_bufferSize = m_buffer ? bufferSize : 0;
    if (!m_closeAfterEach && !m_fileName.empty())
        m_stream = std::fopen(m_fileName.c_str(), "at");
}

// Two bytes are held back for the newline and terminator. With bufferSize 16 the limit is 14; a
// 20-character message doubles the buffer to 32 and is formatted again with fresh arguments. A
// formatting error or a failed realloc drops the message.
void CLog::Printf(const char* format, ...)
{
    if (m_disabled || !m_buffer)
        return;
    for (;;) {
        va_list args;
        va_start(args, format);
        const int limit = m_bufferSize - 2;
        const int printed = std::vsnprintf(m_buffer, static_cast<size_t>(limit) + 1, format, args);
        va_end(args);
        if (printed < 0)
            return;
        if (printed <= limit) {
            m_buffer[printed] = '\n';
            m_buffer[printed + 1] = 0;
            break;
        }
        char* grown = static_cast<char*>(std::realloc(m_buffer, static_cast<size_t>(m_bufferSize) * 2));
        if (!grown)
            return;
        m_buffer = grown;
        m_bufferSize *= 2;
    }
    // In close-after-each mode the file is reopened for every message; with no name, or if it
    // fails to open, the message is dropped.
    if (m_closeAfterEach && !m_stream && !m_fileName.empty())
        m_stream = std::fopen(m_fileName.c_str(), "at");
    if (!m_stream)
        return;
    Write(m_buffer);
    if (m_closeAfterEach) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
}

// Each line gets the local time as [HH:MM:SS] and four spaces per indent level, with negative
// levels treated as 0; a line keeps its own newline, and the stream is flushed once at the end.
void CLog::Write(const char* text)
{
    const time_t now = std::time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "[%02d:%02d:%02d] ", local.tm_hour, local.tm_min, local.tm_sec);
    const std::string indent(static_cast<size_t>(std::max(0, m_indent)) * 4, ' ');
    const char* line = text;
    while (*line) {
        const char* end = std::strchr(line, '\n');
        const size_t length = end ? static_cast<size_t>(end - line) + 1 : std::strlen(line);
        std::fputs(prefix, m_stream);
        std::fputs(indent.c_str(), m_stream);
        std::fwrite(line, 1, length, m_stream);
        line += length;
    }
    std::fflush(m_stream);
}

}  // namespace Engine
