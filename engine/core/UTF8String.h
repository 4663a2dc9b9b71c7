#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace KX2 {

template <typename T>
class KXVector;

// The UTF-8 bytes of a code point; empty above 0x1FFFFF. Surrogates and values
// above 0x10FFFF are encoded like any other value.
std::string CodePointToUTF8(uint32_t codePoint);

// UTF-8 text with positions and lengths counted in characters (code points).
// The bytes are never validated: a byte outside 0x80..0xBF starts a character,
// so malformed text still has a well-defined length and positions.
class UTF8String {
public:
    class iterator;

    UTF8String();
    UTF8String(const std::string& text);  // NOLINT: converts freely, like std::string
    UTF8String(const char* text);         // NOLINT

    const std::string& GetString() const { return m_Data; }
    const char* c_str() const { return m_Data.c_str(); }

    void Append(const std::string& text);
    void AppendCharacter(uint32_t codePoint);
    // Inserts at the byte position of a character index (the end when past it).
    void Insert(int32_t textPosition, const std::string& text);

    int32_t Length() const;

    // Byte offset of a character index; npos for the end of the text (or beyond).
    std::size_t GetBufferPosition(int32_t textPosition) const;
    // Character index of a byte offset; -1 for npos.
    int32_t GetTextPosition(std::size_t bufferPosition) const;
    bool IsUTF8StartByte(std::size_t bufferPosition) const;

    static uint32_t ConvertUTF8StringToUTF32Character(const std::string& data,
                                                      std::size_t bufferPosition);
    static std::string EncodeUTF8(uint32_t codePoint);
    // The UTF-8 bytes of a code point in one word, lead byte highest; 0 above 0x1FFFFF.
    static uint32_t PackUTF8(uint32_t codePoint);
    // The lower-case UTF-8 text of a code point, for key strokes.
    static std::string CodePointToLowerUTF8(uint32_t codePoint);

    int32_t FindCharacter(uint32_t codePoint) const;
    int32_t Find(const UTF8String& text, int32_t start = 0) const;
    int32_t FindFirstOf(const UTF8String& set, int32_t start = 0) const;
    int32_t FindLastOf(const UTF8String& set, int32_t start = -1) const;

    void Erase(int32_t start, int32_t count);
    void ReplaceAll(const UTF8String& search, const UTF8String& replacement);
    UTF8String SubString(int32_t start, int32_t count) const;
    void Trim(const UTF8String& set);
    void TrimWhitespace();
    void Split(KXVector<UTF8String>& pieces, const UTF8String& separator,
               bool keepEmpty = false) const;

    UTF8String operator+(const UTF8String& other) const;
    UTF8String operator+(const std::string& other) const;
    UTF8String operator+(const char* other) const;

    bool operator==(const UTF8String& other) const { return m_Data == other.m_Data; }
    bool operator!=(const UTF8String& other) const { return m_Data != other.m_Data; }
    bool operator<(const UTF8String& other) const { return m_Data < other.m_Data; }

private:
    static std::size_t GetCharacterByteLength(unsigned char lead);
    // Calls visit(index, code point) for each character; stops when it returns false.
    template <typename Visit>
    void ForEachCharacter(Visit visit) const;
    // Clamps a character range to the text; false when nothing remains.
    bool ClampRange(int32_t& start, int32_t& count) const;
    // Byte range [first, last) of a clamped character range.
    void GetByteRange(int32_t start, int32_t count, std::size_t& first, std::size_t& last) const;
    void MarkStale() { m_LengthStale = true; }

    std::string m_Data;
    mutable bool m_LengthStale = false;
    mutable int32_t m_Length = 0;
};

UTF8String operator+(const std::string& left, const UTF8String& right);
UTF8String operator+(const char* left, const UTF8String& right);

// Walks the characters by their lead bytes; stray continuation bytes are
// stepped over as one-byte characters.
class UTF8String::iterator {
public:
    // Starts at the first character and steps forward `count` times, stopping
    // at the end of the text.
    explicit iterator(const UTF8String& text, int32_t count = 0);
    // It keeps a pointer to the text, which a temporary would not outlive.
    explicit iterator(const UTF8String&& text, int32_t count = 0) = delete;

    iterator& operator++();
    iterator& operator--();

    // Byte length of the current character; 0 at the end or before the start.
    std::size_t GetByteLength() const;
    // npos once stepped back before the first character.
    std::size_t GetBufferPosition() const { return m_BufferPosition; }
    int32_t GetTextPosition() const { return m_TextPosition; }
    // 0 past the end.
    uint32_t GetCodePoint() const { return m_CodePoint; }
    uint32_t operator*() const { return m_CodePoint; }
    bool IsAtEnd() const;

private:
    void DecodeCurrent();

    const UTF8String* m_String;
    std::size_t m_BufferPosition = 0;
    int32_t m_TextPosition = 0;
    uint32_t m_CodePoint = 0;
};

}  // namespace KX2
