/*
 * Implements a reference-counted string whose character pointer sits just past a malloc'd header
 * holding the reference count, length and capacity. Copies share one buffer and bump the count
 * atomically. Every empty value points at one static record that is never counted or freed.
 * Writers first get a private buffer through Unshare or EnsureCapacity, then fill it and set the
 * length.
 */
#include "particlekit/CountedString.h"

#include "particlekit/AbstractFile.h"
#include "particlekit/Archive.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Engine {
namespace {

// Mirrors the header layout, with the terminator where the characters would start, so c_str on an
// empty string yields a zero byte; its count is never touched.
struct EmptyString {
    int32_t refs = -1;
    int32_t length = 0;
    int32_t capacity = 0;
    char zero = 0;
};
EmptyString g_empty;

}  // namespace

CCountedString::CCountedString() : m_chars(&g_empty.zero) {}

CCountedString::CCountedString(const char* text) : CCountedString() { *this = text; }

CCountedString::CCountedString(const CCountedString& other) : m_chars(other.m_chars)
{
    if (!IsSharedEmpty())
        __atomic_add_fetch(&GetHeader()->refs, 1, __ATOMIC_ACQ_REL);
}

CCountedString& CCountedString::operator=(const CCountedString& other)
{
    if (m_chars == other.m_chars)
        return *this;
    // Taking the copy first holds a reference to the other buffer while ours is released; the copy
    // is then pointed at the empty record so its destructor drops nothing.
    CCountedString copy(other);
    Release();
    m_chars = copy.m_chars;
    copy.m_chars = &g_empty.zero;
    return *this;
}

CCountedString::~CCountedString() { Release(); }

CCountedString& CCountedString::operator=(const char* text)
{
    Assign(text ? text : "", text ? static_cast<int>(std::strlen(text)) : 0);
    return *this;
}

CCountedString::Header* CCountedString::GetHeader() const
{
    return reinterpret_cast<Header*>(m_chars) - 1;
}

bool CCountedString::IsSharedEmpty() const { return m_chars == &g_empty.zero; }

int CCountedString::Length() const { return IsSharedEmpty() ? 0 : GetHeader()->length; }
int CCountedString::Capacity() const { return IsSharedEmpty() ? 0 : GetHeader()->capacity; }
int CCountedString::RefCount() const { return IsSharedEmpty() ? 0 : GetHeader()->refs; }

void CCountedString::Release()
{
    if (IsSharedEmpty())
        return;
    if (__atomic_sub_fetch(&GetHeader()->refs, 1, __ATOMIC_ACQ_REL) == 0)
        std::free(GetHeader());
    m_chars = &g_empty.zero;
}

// Keeps the buffer only when it is unshared and already large enough; otherwise it drops our
// reference and allocates n plus one bytes after the header. Old characters are not carried over,
// so callers must fill the buffer themselves.
void CCountedString::EnsureCapacity(int n)
{
    if (!IsSharedEmpty() && GetHeader()->refs == 1 && GetHeader()->capacity >= n)
        return;
    Release();
    auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + static_cast<size_t>(n) + 1));
    if (!header)
        throw std::bad_alloc();
    header->refs = 1;
    header->length = n;
    header->capacity = n;
    m_chars = reinterpret_cast<char*>(header + 1);
    m_chars[n] = 0;
}

void CCountedString::Unshare()
{
    if (IsSharedEmpty() || GetHeader()->refs <= 1)
        return;
    CCountedString old(*this);
    const int length = old.Length();
    EnsureCapacity(length);  // old holds a reference, so this makes a new buffer
    std::memcpy(m_chars, old.m_chars, static_cast<size_t>(length));
}

void CCountedString::Assign(const char* text, int length)
{
    if (length == 0) {
        Release();
        return;
    }
    CCountedString keep(*this);  // text may point into our own buffer
    EnsureCapacity(length);
    std::memmove(m_chars, text, static_cast<size_t>(length));
    GetHeader()->length = length;
    m_chars[length] = 0;
}

void CCountedString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CCountedString::FormatV(const char* format, va_list args)
{
    Unshare();
    // Starts from the format length plus one and doubles until vsnprintf fits. For "%d items" and
    // 12345 the first try has capacity 9 and prints 11, so the second try uses 18 and stores
    // length 11.
    int n = static_cast<int>(std::strlen(format)) + 1;
    for (;;) {
        EnsureCapacity(n);
        va_list copy;
        // Each attempt walks its own copy, because a va_list cannot be consumed twice.
        va_copy(copy, args);
        const int capacity = GetHeader()->capacity;
        const int printed = std::vsnprintf(m_chars, static_cast<size_t>(capacity), format, copy);
        va_end(copy);
        if (printed < 0) {
            Release();
            return;
        }
        if (printed < capacity) {
            GetHeader()->length = printed;
            m_chars[printed] = 0;
            return;
        }
        n = capacity * 2;
    }
}

void CCountedString::Read(CAbstractFile& file)
{
    const uint32_t length = ReadStringLength(file);
    if (length == 0) {
        Release();
        return;
    }
    // The length is checked against the file before the buffer is allocated; releasing first means
    // the string always gets a new buffer of exactly that length.
    RequireRemaining(file, length);
    Release();
    EnsureCapacity(static_cast<int>(length));
    ReadExact(file, m_chars, static_cast<int>(length));
    m_chars[length] = 0;
}

}  // namespace Engine
