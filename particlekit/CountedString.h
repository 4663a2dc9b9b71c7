#pragma once
// The kit's reference-counted 8-bit string. Copies share one buffer; every
// empty value is one shared, never-counted empty string.
#include <cstdarg>
#include <cstdint>

namespace Engine {

class CAbstractFile;

class CCountedString {
public:
    CCountedString();
    CCountedString(const char* text);
    CCountedString(const CCountedString& other);
    CCountedString& operator=(const CCountedString& other);
    ~CCountedString();

    CCountedString& operator=(const char* text);
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args);
    // Reads the length-prefixed string encoding of effect files.
    void Read(CAbstractFile& file);

    const char* c_str() const { return m_chars; }
    int Length() const;
    int Capacity() const;
    int RefCount() const;
    bool IsEmpty() const { return Length() == 0; }

private:
    struct Header {
        int32_t refs;
        int32_t length;
        int32_t capacity;
    };
    Header* GetHeader() const;
    bool IsSharedEmpty() const;
    void Release();
    void Unshare();
    void EnsureCapacity(int n);
    void Assign(const char* text, int length);

    char* m_chars;
};

}  // namespace Engine
