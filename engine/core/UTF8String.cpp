/*
 * Keeps UTF-8 bytes in a std::string and maps character indices to byte offsets by scanning for
 * start bytes, which are bytes outside 0x80..0xBF. GetBufferPosition and GetTextPosition convert
 * between the two with linear scans. Find and Split run std::string::find on the raw bytes and
 * convert the byte result back to an index. The character count is cached in mutable fields, and
 * every edit calls MarkStale so Length recounts on its next call. PackUTF8 packs a code point into
 * one word whose bytes CodePointToUTF8 unpacks, and decoding masks each byte down to its payload
 * bits.
 */
#include "engine/core/UTF8String.h"

#include <algorithm>

#include "engine/core/Assert.h"
#include "engine/core/CaseTables.h"
#include "engine/core/KXVector.h"
#include "engine/core/StringHelpers.h"

namespace KX2 {

namespace {

constexpr std::size_t kNoPosition = std::string::npos;

bool IsStartByte(unsigned char byte) { return byte < 0x80 || byte > 0xBF; }

// Counts the characters that start before byte offset end, so a character cut by end still counts
// once: for "é" (C3 A9) and end 1 the result is 1.
int32_t CountStartBytes(const std::string& data, std::size_t end) {
    int32_t count = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (IsStartByte(static_cast<unsigned char>(data[i]))) {
            ++count;
        }
    }
    return count;
}

// Uses the same thresholds as PackUTF8, so CodePointToUTF8 knows how many bytes of the packed word
// are used.
std::size_t EncodedLength(uint32_t codePoint) {
    if (codePoint < 0x80) {
        return 1;
    }
    if (codePoint < 0x800) {
        return 2;
    }
    return codePoint < 0x10000 ? 3 : 4;
}

}  // namespace

std::string CodePointToUTF8(uint32_t codePoint) {
    if (codePoint > 0x1FFFFF) {
        return std::string();
    }
    const uint32_t packed = UTF8String::PackUTF8(codePoint);
    const std::size_t length = EncodedLength(codePoint);
    std::string bytes(length, '\0');
    // Takes the bytes of the packed word lead byte first: 0xE9 packs to 0xC3A9 with length 2,
    // giving 0xC3 then 0xA9.
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((packed >> (8 * (length - 1 - i))) & 0xFF);
    }
    return bytes;
}

UTF8String::UTF8String() = default;

// An empty text already has the correct cached length of 0, so only a non-empty one needs
// counting.
UTF8String::UTF8String(const std::string& text) : m_Data(text), m_LengthStale(!text.empty()) {}

UTF8String::UTF8String(const char* text) : m_Data(text ? text : ""), m_LengthStale(true) {}

void UTF8String::Append(const std::string& text) {
    m_Data += text;
    MarkStale();
}

void UTF8String::AppendCharacter(uint32_t codePoint) { Append(EncodeUTF8(codePoint)); }

void UTF8String::Insert(int32_t textPosition, const std::string& text) {
    const std::size_t at = GetBufferPosition(textPosition);
    // The index just past the last character maps to npos, so inserting at Length() appends.
    if (at == kNoPosition) {
        m_Data += text;
    } else {
        m_Data.insert(at, text);
    }
    MarkStale();
}

// Recounts only after an edit marked the cache stale, and each recount scans every byte.
int32_t UTF8String::Length() const {
    if (m_LengthStale) {
        m_Length = CountStartBytes(m_Data, m_Data.size());
        m_LengthStale = false;
    }
    return m_Length;
}

std::size_t UTF8String::GetBufferPosition(int32_t textPosition) const {
    KX2_ASSERT(textPosition >= 0, "");
    KX2_ASSERT(textPosition <= Length(), "");
    // Only a negative index is rejected here; an index at or past the end finds no matching start
    // byte in the scan and yields npos.
    if (textPosition < 0) {
        return kNoPosition;
    }
    int32_t seen = 0;
    // Returns the offset of the start byte with that ordinal: in "aéb" (61 C3 A9 62), index 2 maps
    // to offset 3 and index 3 to npos.
    for (std::size_t i = 0; i < m_Data.size(); ++i) {
        if (IsStartByte(static_cast<unsigned char>(m_Data[i]))) {
            if (seen == textPosition) {
                return i;
            }
            ++seen;
        }
    }
    return kNoPosition;
}

int32_t UTF8String::GetTextPosition(std::size_t bufferPosition) const {
    if (bufferPosition == kNoPosition) {
        return -1;
    }
    KX2_ASSERT(bufferPosition < m_Data.size(), "");
    // Counts start bytes before the offset, and offsets past the end clamp to Length(): in "aéb",
    // offset 1 gives 1, and offset 2, inside é, gives 2 like offset 3.
    return CountStartBytes(m_Data, std::min(bufferPosition, m_Data.size()));
}

bool UTF8String::IsUTF8StartByte(std::size_t bufferPosition) const {
    KX2_ASSERT(bufferPosition < m_Data.size(), "");
    if (bufferPosition >= m_Data.size()) {
        return false;
    }
    return IsStartByte(static_cast<unsigned char>(m_Data[bufferPosition]));
}

// Lead bytes 0xC0, 0xC1, 0xF5..0xFF and continuation bytes fall through to 1, so each counts as a
// one-byte character.
std::size_t UTF8String::GetCharacterByteLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 1;
}

uint32_t UTF8String::ConvertUTF8StringToUTF32Character(const std::string& data,
                                                       std::size_t bufferPosition) {
    KX2_ASSERT(bufferPosition < data.size(), "");
    if (bufferPosition >= data.size()) {
        return 0;
    }
    const uint32_t c = static_cast<unsigned char>(data[bufferPosition]);
    const std::size_t numBytesToAdd = GetCharacterByteLength(static_cast<unsigned char>(c));
    KX2_ASSERT(bufferPosition + numBytesToAdd <= data.size(), "");
    // A truncated sequence decodes with its missing bytes taken as zero.
    auto byteAt = [&](std::size_t offset) -> uint32_t {
        const std::size_t at = bufferPosition + offset;
        return at < data.size() ? static_cast<unsigned char>(data[at]) : 0u;
    };
    // Shifts and masks each byte down to its payload bits: for C3 A9, ((0xC3 << 6) & 0x7FF) |
    // (0xA9 & 0x3F) = 0xC0 | 0x29 = 0xE9.
    switch (numBytesToAdd) {
    case 2:
        return ((c << 6) & 0x7FF) | (byteAt(1) & 0x3F);
    case 3:
        return ((c << 12) & 0xFFFF) | ((byteAt(1) << 6) & 0xFFF) | (byteAt(2) & 0x3F);
    case 4:
        return ((c << 18) & 0x1FFFFF) | ((byteAt(1) << 12) & 0x3FFFF) | ((byteAt(2) << 6) & 0xFFF) |
               (byteAt(3) & 0x3F);
    default:
        // ASCII and any byte counted as one byte, including a stray continuation byte, come back
        // unchanged.
        return c;
    }
}

uint32_t UTF8String::PackUTF8(uint32_t codePoint) {
    const uint32_t c = codePoint;
    if (c < 0x80) {
        return c;
    }
    if (c < 0x800) {
        // The top five bits go into 0xC0 and the low six into 0x80: 0xE9 gives (0xC3 << 8) | 0xA9.
        return ((0xC0 | (c >> 6)) << 8) | (0x80 | (c & 0x3F));
    }
    if (c < 0x10000) {
        return ((0xE0 | (c >> 12)) << 16) | ((0x80 | ((c >> 6) & 0x3F)) << 8) | (0x80 | (c & 0x3F));
    }
    if (c <= 0x1FFFFF) {
        return ((0xF0 | (c >> 18)) << 24) | ((0x80 | ((c >> 12) & 0x3F)) << 16) |
               ((0x80 | ((c >> 6) & 0x3F)) << 8) | (0x80 | (c & 0x3F));
    }
    return 0;
}

std::string UTF8String::EncodeUTF8(uint32_t codePoint) { return CodePointToUTF8(codePoint); }

std::string UTF8String::CodePointToLowerUTF8(uint32_t codePoint) {
    if (codePoint == 0) {
        return std::string();
    }
    const CaseTableRow* row = FindLowerCaseRow(codePoint);
    if (!row) {
        return CodePointToUTF8(codePoint);
    }
    std::string lower;
    // Targets are read up to the first 0 or the end of the row, so one character may lower-case to
    // several.
    for (uint32_t target : row->targets) {
        if (target == 0) {
            break;
        }
        lower += CodePointToUTF8(target);
    }
    return lower;
}

template <typename Visit>
void UTF8String::ForEachCharacter(Visit visit) const {
    int32_t index = 0;
    for (std::size_t i = 0; i < m_Data.size(); ++i) {
        // Only start bytes advance index, so indices agree with Length and GetBufferPosition, and
        // continuation bytes are never visited.
        if (!IsStartByte(static_cast<unsigned char>(m_Data[i]))) {
            continue;
        }
        if (!visit(index, ConvertUTF8StringToUTF32Character(m_Data, i))) {
            return;
        }
        ++index;
    }
}

int32_t UTF8String::FindCharacter(uint32_t codePoint) const {
    int32_t found = -1;
    ForEachCharacter([&](int32_t index, uint32_t character) {
        if (character == codePoint) {
            found = index;
            return false;
        }
        return true;
    });
    return found;
}

int32_t UTF8String::Find(const UTF8String& text, int32_t start) const {
    start = std::max(start, 0);
    if (start >= Length()) {
        return -1;
    }
    // A negative start searches from 0, and start is below Length here, so the offset is real. A
    // failed byte search gives npos, which GetTextPosition turns into -1.
    return GetTextPosition(m_Data.find(text.m_Data, GetBufferPosition(start)));
}

int32_t UTF8String::FindFirstOf(const UTF8String& set, int32_t start) const {
    int32_t found = -1;
    ForEachCharacter([&](int32_t index, uint32_t character) {
        // Every character is visited, but only those at or after start may match, so a negative
        // start acts as 0.
        if (index >= start && set.FindCharacter(character) >= 0) {
            found = index;
            return false;
        }
        return true;
    });
    return found;
}

int32_t UTF8String::FindLastOf(const UTF8String& set, int32_t start) const {
    const int32_t length = Length();
    // A start that is negative or past the end means the last character; for empty text it becomes
    // -1 and nothing is found.
    if (start < 0 || start >= length) {
        start = length - 1;
    }
    int32_t found = -1;
    ForEachCharacter([&](int32_t index, uint32_t character) {
        // Walks forward keeping the latest match and stops after start, which yields the last
        // match at or before start.
        if (index > start) {
            return false;
        }
        if (set.FindCharacter(character) >= 0) {
            found = index;
        }
        return true;
    });
    return found;
}

bool UTF8String::ClampRange(int32_t& start, int32_t& count) const {
    // Wide arithmetic: callers pass "everything" as a huge count.
    int64_t first = start;
    int64_t wanted = count;
    // A negative start shortens the range by as much: start -2 with count 5 gives start 0 and
    // count 3.
    if (first < 0) {
        wanted += first;
        first = 0;
    }
    const int64_t length = Length();
    // In 64 bits, start 8 with count INT32_MAX on ten characters gives count 2.
    if (first + wanted > length) {
        wanted = length - first;
    }
    if (wanted <= 0) {
        return false;
    }
    start = static_cast<int32_t>(first);
    count = static_cast<int32_t>(wanted);
    return true;
}

void UTF8String::GetByteRange(int32_t start, int32_t count, std::size_t& first,
                              std::size_t& last) const {
    first = GetBufferPosition(start);
    // After ClampRange, start + count is at most Length; at Length GetBufferPosition gives npos,
    // and the range runs to the last byte.
    last = GetBufferPosition(start + count);
    if (last == kNoPosition) {
        last = m_Data.size();
    }
}

void UTF8String::Erase(int32_t start, int32_t count) {
    // Parts outside the text are dropped: Erase(-1, 2) removes only character 0.
    if (!ClampRange(start, count)) {
        return;
    }
    std::size_t first = 0;
    std::size_t last = 0;
    GetByteRange(start, count, first, last);
    m_Data.erase(first, last - first);
    MarkStale();
}

void UTF8String::ReplaceAll(const UTF8String& search, const UTF8String& replacement) {
    KX2::ReplaceAll(m_Data, search.m_Data, replacement.m_Data);
    MarkStale();
}

UTF8String UTF8String::SubString(int32_t start, int32_t count) const {
    // Ranges that clamp to nothing give empty text.
    if (!ClampRange(start, count)) {
        return UTF8String();
    }
    std::size_t first = 0;
    std::size_t last = 0;
    GetByteRange(start, count, first, last);
    return UTF8String(m_Data.substr(first, last - first));
}

void UTF8String::Trim(const UTF8String& set) {
    int32_t first = -1;
    int32_t last = -1;
    // Records the first and last characters not found in set.
    ForEachCharacter([&](int32_t index, uint32_t character) {
        if (set.FindCharacter(character) < 0) {
            if (first < 0) {
                first = index;
            }
            last = index;
        }
        return true;
    });
    // Every character is in set, or the text is empty: the text is cleared and the cache is set
    // straight to 0.
    if (first < 0) {
        m_Data.clear();
        m_Length = 0;
        m_LengthStale = false;
        return;
    }
    if (first == 0 && last == Length() - 1) {
        return;
    }
    *this = SubString(first, last - first + 1);
}

void UTF8String::TrimWhitespace() {
    // Built on the first call and shared by all later calls.
    static const UTF8String whitespace = [] {
        UTF8String set;
        for (uint32_t codePoint : {0x20u, 0x09u, 0x2002u, 0xA0u}) {
            set.AppendCharacter(codePoint);
        }
        return set;
    }();
    Trim(whitespace);
}

void UTF8String::Split(KXVector<UTF8String>& pieces, const UTF8String& separator,
                       bool keepEmpty) const {
    const int32_t length = Length();
    if (separator.m_Data.empty()) {
        // Nothing to split at; searching for "" would never advance.
        if (length > 0) {
            pieces.push_back(*this);
        }
        return;
    }
    const int32_t separatorLength = separator.Length();
    int32_t begin = 0;
    while (begin < length) {
        // Inside the loop begin is below length, so the search starts at the current piece's real
        // offset.
        const std::size_t found = m_Data.find(separator.m_Data, GetBufferPosition(begin));
        if (found == kNoPosition) {
            break;
        }
        const int32_t at = GetTextPosition(found);
        // Adjacent separators, or one at the start, give an empty piece only with keepEmpty. Split
        // at ",", "a,,b" gives "a", "b", or "a", "", "b" with keepEmpty.
        if (begin < at) {
            pieces.push_back(SubString(begin, at - begin));
        } else if (keepEmpty) {
            pieces.push_back(UTF8String());
        }
        begin = at + separatorLength;
    }
    // A separator at the very end leaves begin equal to length, so no trailing empty piece is
    // added even with keepEmpty.
    if (begin < length) {
        pieces.push_back(SubString(begin, length - begin));
    }
}

UTF8String UTF8String::operator+(const UTF8String& other) const {
    return UTF8String(m_Data + other.m_Data);
}

UTF8String UTF8String::operator+(const std::string& other) const {
    return UTF8String(m_Data + other);
}

UTF8String UTF8String::operator+(const char* other) const {
    return UTF8String(m_Data + (other ? other : ""));
}

UTF8String operator+(const std::string& left, const UTF8String& right) {
    return UTF8String(left + right.GetString());
}

UTF8String operator+(const char* left, const UTF8String& right) {
    return UTF8String((left ? std::string(left) : std::string()) + right.GetString());
}

UTF8String::iterator::iterator(const UTF8String& text, int32_t count) : m_String(&text) {
    // The position starts at byte 0, so the first character is decoded before any stepping.
    DecodeCurrent();
    for (int32_t i = 0; i < count && !IsAtEnd(); ++i) {
        ++*this;
    }
}

bool UTF8String::iterator::IsAtEnd() const {
    return m_BufferPosition != kNoPosition && m_BufferPosition >= m_String->m_Data.size();
}

std::size_t UTF8String::iterator::GetByteLength() const {
    if (m_BufferPosition == kNoPosition || IsAtEnd()) {
        return 0;
    }
    return GetCharacterByteLength(static_cast<unsigned char>(m_String->m_Data[m_BufferPosition]));
}

UTF8String::iterator& UTF8String::iterator::operator++() {
    if (IsAtEnd()) {
        return *this;
    }
    // From before the first character the step lands on byte 0, and the text position goes from -1
    // to 0.
    if (m_BufferPosition == kNoPosition) {
        m_BufferPosition = 0;
    } else {
        // A truncated last character must not step beyond the end.
        m_BufferPosition = std::min(m_BufferPosition + GetByteLength(), m_String->m_Data.size());
    }
    ++m_TextPosition;
    DecodeCurrent();
    return *this;
}

UTF8String::iterator& UTF8String::iterator::operator--() {
    if (m_BufferPosition == kNoPosition) {
        return *this;
    }
    // Stepping back from byte 0 moves before the first character (npos, text position -1). From
    // there it stays put.
    if (m_BufferPosition == 0) {
        m_BufferPosition = kNoPosition;
    } else {
        const std::string& data = m_String->m_Data;
        // At the end the position equals the size, so min starts the backward scan at the last
        // byte. The scan stops at the nearest start byte or at byte 0.
        m_BufferPosition = std::min(m_BufferPosition - 1, data.size() - 1);
        while (m_BufferPosition > 0 &&
               !IsStartByte(static_cast<unsigned char>(data[m_BufferPosition]))) {
            --m_BufferPosition;
        }
    }
    --m_TextPosition;
    DecodeCurrent();
    return *this;
}

void UTF8String::iterator::DecodeCurrent() {
    // The code point is 0 both before the first character and past the end.
    if (m_BufferPosition == kNoPosition || IsAtEnd()) {
        m_CodePoint = 0;
        return;
    }
    m_CodePoint = ConvertUTF8StringToUTF32Character(m_String->m_Data, m_BufferPosition);
}

}  // namespace KX2
