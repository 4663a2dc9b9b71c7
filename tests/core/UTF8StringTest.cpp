/*
 * Tests for UTF8String, a byte string that counts and indexes by character, for its iterator, and
 * for the case tables behind lower-case mapping. Encoding is checked at each sequence-length
 * boundary. Decoding is lenient: malformed or truncated bytes become a value plus a report instead
 * of a failure. Character positions map to byte offsets and back, and positions out of range are
 * clamped or reported rather than thrown on. After each edit, Length is compared with a fresh
 * count of the resulting bytes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/core/CaseTables.h"
#include "engine/core/KXVector.h"
#include "engine/core/UTF8String.h"
#include "tests/support/ReportCapture.h"

using KX2::UTF8String;

namespace {

// Shorthand for the not-found byte position returned by the buffer lookups.
constexpr std::size_t npos = std::string::npos;

// U+20AC (3 bytes) and U+1F600 (4 bytes).
const char* const kEuro = "\xE2\x82\xAC";
const char* const kGrin = "\xF0\x9F\x98\x80";

// Prints each byte as two upper-case hex digits, high nibble first, so byte strings compare and
// print readably: 0xE2 gives 'E2'.
std::string Hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        static const char digits[] = "0123456789ABCDEF";
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

TEST(UTF8String, EncodesAtEveryLengthBoundary) {
    struct Case {
        uint32_t codePoint;
        const char* hex;
    };
    // Rows sit at the last and first value of each sequence length. Values up to 0x1FFFFF still
    // get four bytes, past 0x10FFFF, and from 0x200000 the encoding is empty.
    const Case cases[] = {
        {0x00, "00"},       {0x41, "41"},          {0x7F, "7F"},           {0x80, "C280"},
        {0x7FF, "DFBF"},    {0x800, "E0A080"},     {0x20AC, "E282AC"},     {0xD800, "EDA080"},
        {0xFFFF, "EFBFBF"}, {0x10000, "F0908080"}, {0x10FFFF, "F48FBFBF"}, {0x1FFFFF, "F7BFBFBF"},
        {0x200000, ""},     {0xFFFFFFFF, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePoint);
        EXPECT_EQ(Hex(UTF8String::EncodeUTF8(c.codePoint)), c.hex);
        EXPECT_EQ(KX2::CodePointToUTF8(c.codePoint), UTF8String::EncodeUTF8(c.codePoint));
        const std::string bytes = UTF8String::EncodeUTF8(c.codePoint);
        // Only values that have an encoding and lie within 0x10FFFF are decoded back.
        if (!bytes.empty() && c.codePoint <= 0x10FFFF) {
            EXPECT_EQ(UTF8String::ConvertUTF8StringToUTF32Character(bytes, 0), c.codePoint);
        }
    }
    // PackUTF8 puts the encoded bytes into one integer, first byte highest, and gives 0 when there
    // is no encoding.
    EXPECT_EQ(UTF8String::PackUTF8(0x20AC), 0xE282ACu);
    EXPECT_EQ(UTF8String::PackUTF8(0x10000), 0xF0908080u);
    EXPECT_EQ(UTF8String::PackUTF8(0x200000), 0u);
}

TEST(UTF8String, DecodesMalformedBytesWithoutRejectingThem) {
    struct Case {
        std::string bytes;
        uint32_t codePoint;
        int32_t length;
    };
    const Case cases[] = {
        {"\x80", 0x80, 0},      // stray continuation: one-byte character, not counted
        {"\xC0\xAF", 0xC0, 1},  // invalid lead: one byte
        {"\xF5\x80\x80\x80", 0xF5, 1},
        {"\xC3\x41", 0xC1, 2},  // continuation bytes are not checked: C3 'A'
        {"a\x80\x62", 'a', 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.bytes));
        // For C3 41, the two-byte lead contributes 0x03 shifted left six, 0xC0, and the low six
        // bits of 0x41 add 0x01, making 0xC1.
        EXPECT_EQ(UTF8String::ConvertUTF8StringToUTF32Character(c.bytes, 0), c.codePoint);
        // Length counts only bytes that are not continuation bytes, so a stray 0x80 counts as none
        // and 'a', 0x80, 'b' counts as two.
        EXPECT_EQ(UTF8String(c.bytes).Length(), c.length);
    }
}

TEST(UTF8String, TruncatedSequenceIsReportedAndDecodedFromTheBytesThatExist) {
    KX2Test::ExpectReports reports;
    // E2 promises three bytes but only two exist. 0x2 shifted twelve gives 0x2000, and the low
    // bits of 0x82 add 0x80, so the result is 0x2080 with the missing byte read as zero.
    EXPECT_EQ(UTF8String::ConvertUTF8StringToUTF32Character("\xE2\x82", 0), 0x2080u);
    EXPECT_EQ(reports.CountOf("bufferPosition + numBytesToAdd <= data.size()"), 1u);
    // Only a heap copy shows an overread under ASan: no terminator follows it.
    const std::string tail = std::string("ab") + "\xF0\x9F";
    // From offset 2, F0 9F gives 0x1F shifted twelve, 0x1F000.
    EXPECT_EQ(UTF8String::ConvertUTF8StringToUTF32Character(tail, 2), 0x1F000u);
    // A start at the end decodes as 0 and raises the other report.
    EXPECT_EQ(UTF8String::ConvertUTF8StringToUTF32Character("ab", 2), 0u);
    EXPECT_EQ(reports.CountOf("bufferPosition < data.size()"), 1u);
}

TEST(UTF8String, LengthIsRecountedAfterEveryChange) {
    UTF8String text;
    EXPECT_EQ(text.Length(), 0);
    text.Append("a");
    text.Append(kEuro);
    // One character per code point, not per byte.
    EXPECT_EQ(text.Length(), 2);
    text.AppendCharacter(0x1F600);
    EXPECT_EQ(text.Length(), 3);
    // Insert takes a character position, so 'xy' goes after 'a' and before the euro's bytes.
    text.Insert(1, "xy");
    EXPECT_EQ(text.GetString(), std::string("axy") + kEuro + kGrin);
    EXPECT_EQ(text.Length(), 5);
    // Erasing the first three characters leaves the two multi-byte ones.
    text.Erase(0, 3);
    EXPECT_EQ(text.Length(), 2);
    text.ReplaceAll(kGrin, ":-)");
    // One four-byte character became three one-byte ones.
    EXPECT_EQ(text.Length(), 4);
    // Concatenating with a std::string or a C string yields a UTF8String whose Length is counted
    // afresh.
    EXPECT_EQ((std::string("z") + text + "!").Length(), 6);
    EXPECT_EQ(("z" + text).Length(), 5);
}

TEST(UTF8String, PositionsMapBothWays) {
    const UTF8String text(std::string("a") + kEuro + "b");  // bytes: a E2 82 AC b
    // Position 3 equals Length, yet it maps to npos rather than to the byte size 5.
    const std::size_t buffer[] = {0, 1, 4, npos};
    for (int32_t i = 0; i <= 3; ++i) {
        EXPECT_EQ(text.GetBufferPosition(i), buffer[i]) << i;
    }
    // A continuation byte maps to the next character: bytes 2 and 3 inside the euro give 2, the
    // same as 'b' at byte 4.
    const int32_t textPositions[] = {0, 1, 2, 2, 2};
    for (std::size_t b = 0; b < 5; ++b) {
        EXPECT_EQ(text.GetTextPosition(b), textPositions[b]) << b;
    }
    EXPECT_EQ(text.GetTextPosition(npos), -1);
    EXPECT_TRUE(text.IsUTF8StartByte(1));
    EXPECT_FALSE(text.IsUTF8StartByte(2));
}

TEST(UTF8String, OutOfRangePositionsAreReportedAndGoOn) {
    const UTF8String text("abc");
    KX2Test::ExpectReports reports;
    // Each bad position returns a neutral value and raises one report. The values are npos, Length
    // for GetTextPosition(10), and false, and the four calls give four reports.
    EXPECT_EQ(text.GetBufferPosition(-1), npos);
    EXPECT_EQ(reports.CountOf("textPosition >= 0"), 1u);
    EXPECT_EQ(text.GetBufferPosition(4), npos);
    EXPECT_EQ(reports.CountOf("textPosition <= Length()"), 1u);
    EXPECT_EQ(text.GetTextPosition(10), 3);
    EXPECT_FALSE(text.IsUTF8StartByte(3));
    EXPECT_EQ(reports.CountOf("bufferPosition < m_Data.size()"), 2u);
    EXPECT_EQ(reports.Count(), 4u);
}

TEST(UTF8String, SubStringAndEraseClampTheRange) {
    struct Case {
        int32_t start;
        int32_t count;
        std::string sub;
        std::string erased;
    };
    const std::string e = kEuro;
    // Ranges are clipped to the text. A negative start shortens the count by how far it lies below
    // 0, so (-2,3) covers [0,1) and (-5,2) covers nothing. (3, INT_MAX) yields 'c' even though
    // start plus count would overflow int32. Erase removes exactly what SubString returns.
    const Case cases[] = {
        {0, 2, "a" + e, "bc"},
        {-2, 3, "a", e + "bc"},
        {2, 100, "bc", "a" + e},
        {3, INT_MAX, "c", "a" + e + "b"},
        {4, 1, "", "a" + e + "bc"},
        {1, 0, "", "a" + e + "bc"},
        {-5, 2, "", "a" + e + "bc"},
        {-1, INT_MAX, "a" + e + "bc", ""},
        {1, 1, e, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "," << c.count);
        const UTF8String text("a" + e + "bc");
        EXPECT_EQ(text.SubString(c.start, c.count).GetString(), c.sub);
        UTF8String erased = text;
        erased.Erase(c.start, c.count);
        EXPECT_EQ(erased.GetString(), c.erased);
        // Length must be recounted after Erase.
        EXPECT_EQ(erased.Length(), UTF8String(c.erased).Length());
    }
}

TEST(UTF8String, FindsTextAndCharacters) {
    const UTF8String text(std::string("abcabc") + kEuro + "x");
    struct Case {
        const char* needle;
        int32_t start;
        int32_t found;
    };
    const std::string euroX = std::string(kEuro) + "x";
    // Starts and results are character positions: 'x' is found at 7 though its byte offset is 9. A
    // negative start searches from 0, a start at Length finds nothing, and an empty needle returns
    // the start.
    const Case cases[] = {
        {"c", 0, 2}, {"c", 3, 5},  {euroX.c_str(), 0, 6}, {"a", -3, 0},
        {"x", 7, 7}, {"a", 8, -1}, {"z", 0, -1},          {"", 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text.Find(c.needle, c.start), c.found) << c.needle << " from " << c.start;
    }
    // The euro's character index, which equals its byte offset only because ASCII alone precedes
    // it.
    EXPECT_EQ(text.FindCharacter(0x20AC), 6);
    EXPECT_EQ(text.FindCharacter('z'), -1);
}

TEST(UTF8String, FindsFirstAndLastOfASet) {
    const UTF8String text(std::string("a,b;c") + kEuro + "d");
    const UTF8String set(std::string(",;") + kEuro);
    // Pairs of start and result, with the characters a , b ; c euro d at 0 to 6. From 4 the euro
    // at 5 is found, from 6 nothing is found, and -4 searches from 0.
    const int32_t firstOf[][2] = {{0, 1}, {2, 3}, {4, 5}, {6, -1}, {-4, 1}};
    for (const auto& c : firstOf) {
        EXPECT_EQ(text.FindFirstOf(set, c[0]), c[1]) << c[0];
    }
    // FindLastOf searches backward from the start, inclusive. Both -1 and 100 mean from the end,
    // and from 0 nothing is found because 'a' is not in the set.
    const int32_t lastOf[][2] = {{-1, 5}, {5, 5}, {4, 3}, {2, 1}, {0, -1}, {100, 5}};
    for (const auto& c : lastOf) {
        EXPECT_EQ(text.FindLastOf(set, c[0]), c[1]) << c[0];
    }
}

TEST(UTF8String, TrimsCharactersOfTheSetFromBothEnds) {
    const std::string enSpace = "\xE2\x80\x82";  // U+2002
    const std::string nbsp = "\xC2\xA0";         // U+00A0
    struct Case {
        std::string text;
        std::string trimmed;
    };
    // Trimming stops at the first character outside the set at each end, so inner spaces stay and
    // an all-whitespace text ends empty.
    const Case cases[] = {
        {" \t" + enSpace + nbsp, ""},
        {"  ab c \t", "ab c"},
        {"abc", "abc"},
        {nbsp + "x" + enSpace, "x"},
        {"", ""},
        // U+2003 is not in the set even though it shares U+2002's first two bytes.
        {"\xE2\x80\x83" + enSpace, "\xE2\x80\x83"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.text));
        UTF8String text(c.text);
        text.TrimWhitespace();
        EXPECT_EQ(text.GetString(), c.trimmed);
        EXPECT_EQ(text.Length(), UTF8String(c.trimmed).Length());
    }
    UTF8String text("xxhixy");
    // Trim takes any set: the leading x's and the trailing 'xy' go, stopping at 'h' and 'i'.
    text.Trim("xy");
    EXPECT_EQ(text.GetString(), "hi");
}

TEST(UTF8StringIterator, WalksForwardAndBackward) {
    const UTF8String text(std::string("a") + kEuro + kGrin + "b");
    struct Step {
        std::size_t buffer;
        int32_t index;
        uint32_t codePoint;
        std::size_t byteLength;
    };
    // Each row gives a character's byte offset, index, code point and byte count. The last row is
    // the end position: offset 9, index 4, value 0 and length 0.
    const Step steps[] = {
        {0, 0, 'a', 1}, {1, 1, 0x20AC, 3}, {4, 2, 0x1F600, 4}, {8, 3, 'b', 1}, {9, 4, 0, 0}};
    UTF8String::iterator it(text);
    for (const Step& s : steps) {
        EXPECT_EQ(it.GetBufferPosition(), s.buffer);
        EXPECT_EQ(it.GetTextPosition(), s.index);
        EXPECT_EQ(*it, s.codePoint);
        EXPECT_EQ(it.GetByteLength(), s.byteLength);
        ++it;
    }
    EXPECT_TRUE(it.IsAtEnd());
    EXPECT_EQ(it.GetTextPosition(), 4) << "stepping past the end stays at the end";
    // Walking back from the end revisits each row's offset in reverse.
    for (int i = 4; i >= 0; --i) {
        EXPECT_EQ(it.GetBufferPosition(), steps[i].buffer) << i;
        EXPECT_EQ(*it, steps[i].codePoint) << i;
        --it;
    }
    // One step before the first character gives npos, -1 and 0, and a step forward from there
    // returns to 'a'.
    EXPECT_EQ(it.GetBufferPosition(), npos);
    EXPECT_EQ(it.GetTextPosition(), -1);
    EXPECT_EQ(*it, 0u);
    ++it;
    EXPECT_EQ(*it, static_cast<uint32_t>('a'));

    // The second argument is a character index; an index past the end starts at the end.
    EXPECT_EQ(*UTF8String::iterator(text, 2), 0x1F600u);
    EXPECT_TRUE(UTF8String::iterator(text, 10).IsAtEnd());
    const UTF8String empty;
    EXPECT_TRUE(UTF8String::iterator(empty).IsAtEnd());
}

TEST(UTF8StringIterator, StepsOverMalformedBytesWithinTheText) {
    const UTF8String strayText("\x80\x61");
    UTF8String::iterator stray(strayText);
    EXPECT_EQ(*stray, 0x80u);
    // A stray continuation byte reads as its own value, and the step advances one byte.
    EXPECT_EQ(*++stray, static_cast<uint32_t>('a'));

    // The truncated last character is reported once, and the step ends at the end.
    const UTF8String truncated(std::string("a") + "\xE2\x82");
    KX2Test::ExpectReports reports;
    UTF8String::iterator it(truncated, 1);
    EXPECT_EQ(it.GetBufferPosition(), 1u);
    ++it;
    EXPECT_TRUE(it.IsAtEnd());
    // The step stops at the byte size, 3, not at 1 plus the three bytes the lead promises, and
    // stepping back returns to the lead.
    EXPECT_EQ(it.GetBufferPosition(), 3u);
    --it;
    EXPECT_EQ(it.GetBufferPosition(), 1u);
    EXPECT_EQ(reports.CountOf("bufferPosition + numBytesToAdd <= data.size()"), 2u);
}

TEST(UTF8String, LowerCaseMapping) {
    struct Case {
        uint32_t codePoint;
        std::string lower;
    };
    // Characters without a row map to their own encoding, while 0 maps to an empty string rather
    // than a NUL byte.
    const Case cases[] = {
        {'A', "a"},
        {'a', "a"},
        {'1', "1"},
        {0x130, "i\xCC\x87"},           // the one two-code-point mapping
        {0xDF, "\xC3\x9F"},             // already lower case
        {0x1C5, "\xC7\x86"},            // title case Dz
        {0x10400, "\xF0\x90\x90\xA8"},  // last block of the table
        {0x1F600, kGrin},               // not a letter
        {0x2C6F, "\xE2\xB1\xAF"},       // Unicode 5.1: not in the 5.0 table
        {0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(UTF8String::CodePointToLowerUTF8(c.codePoint)), Hex(c.lower)) << c.codePoint;
    }
}

TEST(CaseTables, CountsAndOrder) {
    // The counts are computed once, and each call returns the same object.
    const KX2::CaseTableCounts& counts = KX2::CountCaseTables();
    EXPECT_EQ(counts.lowerCase, 880);
    EXPECT_EQ(counts.upperCase, 963);
    EXPECT_EQ(counts.accent, 67);
    EXPECT_EQ(&counts, &KX2::CountCaseTables());

    struct Table {
        const KX2::CaseTableRow* rows;
        int32_t count;
        int32_t multiple;
    };
    // The last field is the expected number of rows that have a second target in each table.
    const Table tables[] = {{KX2::g_LowerCaseTable, counts.lowerCase, 1},
                            {KX2::g_UpperCaseTable, counts.upperCase, 102},
                            {KX2::g_AccentTable, counts.accent, 5}};
    for (const Table& t : tables) {
        int32_t multiple = 0;
        for (int32_t i = 0; i < t.count; ++i) {
            // Every row has a first target, sources strictly ascend, and the entry just past count
            // is a terminator with source 0.
            ASSERT_NE(t.rows[i].targets[0], 0u) << i;
            if (i > 0) {
                ASSERT_LT(t.rows[i - 1].source, t.rows[i].source) << i;
            }
            // Counts the rows whose mapping has more than one code point.
            multiple += t.rows[i].targets[1] != 0;
        }
        EXPECT_EQ(t.rows[t.count].source, 0u);
        EXPECT_EQ(multiple, t.multiple);
    }
    EXPECT_EQ(KX2::g_LowerCaseTable[0].source, 0x41u);
    EXPECT_EQ(KX2::g_LowerCaseTable[counts.lowerCase - 1].source, 0x10427u);
    const KX2::CaseTableRow* sharpS = KX2::g_UpperCaseTable;
    // Scans forward to the 0xDF row, which maps to the two code points 'S' 'S'.
    while (sharpS->source != 0xDF) {
        ++sharpS;
    }
    EXPECT_EQ(sharpS->targets[0], static_cast<uint32_t>('S'));
    EXPECT_EQ(sharpS->targets[1], static_cast<uint32_t>('S'));
    EXPECT_EQ(KX2::FindLowerCaseRow('Z')->targets[0], static_cast<uint32_t>('z'));
    // A character that is already lower case has no row, so the lookup returns nullptr.
    EXPECT_EQ(KX2::FindLowerCaseRow('z'), nullptr);
}

TEST(UTF8String, SplitsAtTheSeparator) {
    const std::string e = kEuro;
    struct Case {
        std::string text;
        std::string separator;
        bool keepEmpty;
        std::vector<std::string> pieces;
    };
    // With keepEmpty, empty pieces are kept before a separator and between two, but not after a
    // trailing one, so 'a,' gives only 'a'. Empty text gives nothing either way. The separator may
    // be multi-byte, here two euros.
    const Case cases[] = {
        {"a,,b", ",", false, {"a", "b"}},
        {"a,,b", ",", true, {"a", "", "b"}},
        {"a,", ",", true, {"a"}},
        {",a", ",", true, {"", "a"}},
        {",a", ",", false, {"a"}},
        {"", ",", true, {}},
        {"a" + e + e + "bc" + e + e + "d", e + e, false, {"a", "bc", "d"}},
        {"x--y--", "--", false, {"x", "y"}},
        {"ab", "", true, {"ab"}},  // an empty separator splits nothing
        {"", "", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " at " + c.separator);
        KX2::KXVector<UTF8String> pieces;
        // The seed element shows that Split appends to the vector rather than clearing it.
        pieces.push_back("kept");
        UTF8String(c.text).Split(pieces, c.separator, c.keepEmpty);
        ASSERT_EQ(pieces.size(), static_cast<int32_t>(c.pieces.size()) + 1);
        EXPECT_EQ(pieces[0].GetString(), "kept");
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(pieces[static_cast<int32_t>(i) + 1].GetString(), c.pieces[i]);
            // Each piece's Length must match a count of its own bytes.
            EXPECT_EQ(pieces[static_cast<int32_t>(i) + 1].Length(),
                      UTF8String(c.pieces[i]).Length());
        }
    }
}
