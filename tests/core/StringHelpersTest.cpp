/*
 * Unit tests for the KX2 string helpers: parsing text into int32 and double, formatting numbers,
 * pointers and printf-style text, splitting, repeated replacement and dash detection. Most tests
 * run a table of inputs and expected results in a loop and stream the input into each failure
 * message, so a failing row names itself. The lenient parsers fall back to zero on bad input. The
 * Try forms instead return false and leave the output untouched, and the paired tables show where
 * the two disagree. ReplaceAll is checked against UTF8String::ReplaceAll on the same rows, and its
 * growth bound is checked through the captured reports.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/KXVector.h"
#include "engine/core/StringHelpers.h"
#include "engine/core/UTF8String.h"
#include "tests/support/ReportCapture.h"

namespace {

// The format attribute lets GCC and Clang check each call's arguments against the format string,
// as they do for printf.
std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Goes through the va_list form the way other variadic callers do.
std::string Formatted(const char* format, ...) {
    // Each va_start needs the va_end below before returning; the list is read once, by
    // FormatStringV.
    va_list args;
    va_start(args, format);
    std::string text = KX2::FormatStringV(format, args);
    va_end(args);
    return text;
}

}  // namespace

TEST(StringHelpers, StringToInt) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // A '#' or '0x'/'0X' prefix reads hexadecimal, and a leading zero yields 0 rather than 12 or
    // an octal 10. Leading space and a sign after '#' are accepted. Eight hex digits wrap into the
    // sign bit, so '#FFFFFFFF' is -1, and a decimal too big for int32 saturates at INT32_MAX.
    // Empty text, a bare prefix or letters give 0.
    const Case cases[] = {
        {"#FF", 255}, {"0xff", 255}, {"0X1F", 31}, {"012", 0},        {"12", 12},
        {"", 0},      {"-7", -7},    {"abc", 0},   {"#FFFFFFFF", -1}, {"0x", 0},
        {"0", 0},     {"#", 0},      {" 42", 42},  {"#-2", -2},       {"99999999999", INT32_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KX2::StringToInt(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(StringHelpers, StringToDouble) {
    EXPECT_EQ(KX2::StringToDouble(""), 0.0);
    // Text that does not start with a number gives 0.0 rather than failing.
    EXPECT_EQ(KX2::StringToDouble("x1"), 0.0);
    EXPECT_EQ(KX2::StringToDouble("1.5"), 1.5);
    EXPECT_EQ(KX2::StringToDouble("-2e3"), -2000.0);
}

// Only a text that is wholly a number reads as one; the rest keeps the
// value it had.
TEST(StringHelpers, TryReadingNumbers) {
    struct IntCase {
        const char* text;
        bool read;
        int32_t value;
    };
    // Every row starts from 5, so a false result must leave 5 in place. Unlike StringToInt, the
    // Try form rejects leading space, a leading zero, a bare prefix, a signed hex body and values
    // that do not fit 32 bits. '#1FFFFFFFF' has nine hex digits and fails, while '#FFFFFFFF' still
    // reads as -1.
    const IntCase ints[] = {
        {"12", true, 12},    {"-7", true, -7},   {"#FF", true, 255},   {"0x1f", true, 31}, {"#FFFFFFFF", true, -1},
        {"0", true, 0},      {"fast", false, 5}, {"", false, 5},       {"12px", false, 5}, {" 42", false, 5},
        {"012", false, 5},   {"0x", false, 5},   {"#", false, 5},      {"#-2", false, 5},  {"99999999999", false, 5},
        {"#1FFFFFFFF", false, 5},
    };
    for (const IntCase& c : ints) {
        int32_t value = 5;
        EXPECT_EQ(KX2::TryStringToInt(c.text, value), c.read) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
    struct DoubleCase {
        const char* text;
        bool read;
        double value;
    };
    // Infinity and NaN spellings, trailing junk and leading space all fail, so only a finite
    // number with nothing around it is accepted.
    const DoubleCase doubles[] = {
        {"0.5", true, 0.5},  {"-2e3", true, -2000}, {"1", true, 1},     {"loud", false, 9},
        {"", false, 9},      {"1.5x", false, 9},    {"inf", false, 9},  {"nan", false, 9},
        {" 1", false, 9},
    };
    for (const DoubleCase& c : doubles) {
        double value = 9;
        EXPECT_EQ(KX2::TryStringToDouble(c.text, value), c.read) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

TEST(StringHelpers, NumbersToText) {
    EXPECT_EQ(KX2::IntToString(-5), "-5");
    EXPECT_EQ(KX2::UIntToString(4000000000u), "4000000000");
    // A whole value prints without a decimal point.
    EXPECT_EQ(KX2::DoubleToString(3), "3");
    EXPECT_EQ(KX2::DoubleToString(0.5), "0.5");
    struct Hex {
        int32_t value;
        int32_t width;
        const char* text;
    };
    // A width pads with leading zeros but never cuts digits, so 0xABC at width 2 stays 'ABC'. A
    // zero or negative width means no padding, and a negative value prints its 32-bit pattern in
    // upper case.
    const Hex hex[] = {
        {255, 0, "FF"}, {255, 4, "00FF"}, {-1, 0, "FFFFFFFF"}, {0xABC, 2, "ABC"}, {0, -3, "0"}};
    for (const Hex& h : hex) {
        EXPECT_EQ(KX2::IntToHexString(h.value, h.width), h.text) << h.value << "/" << h.width;
    }
}

TEST(StringHelpers, FloatToString) {
    struct Case {
        double value;
        int32_t decimals;
        bool strip;
        const char* text;
    };
    // A decimals value of -1 gives six places, as '3.000000' shows. Strip drops trailing zeros and
    // then a bare point, so 2.5 at three places goes from '2.500' to '2.5' and 3.0 becomes '3'.
    // -1.25 at one place gives '-1.2', so a tie is not rounded away from zero. The last row
    // overflows the double range to infinity, which prints as 'inf'.
    const Case cases[] = {
        {2.5, 3, true, "2.5"},          {3.0, 3, true, "3"},   {3.0, -1, false, "3.000000"},
        {2.7, 0, false, "3"},           {2.7, 0, true, "3"},   {1.0, 2, false, "1.00"},
        {100.0, -1, true, "100"},       {0.5, 2, true, "0.5"}, {-1.25, 1, false, "-1.2"},
        {1e300 * 1e10, 2, true, "inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KX2::FloatToString(c.value, c.decimals, c.strip), c.text)
            << c.value << " " << c.decimals << " " << c.strip;
    }
}

TEST(StringHelpers, PointerToStringShowsTheFullWidth) {
    // Two hex digits per pointer byte, so the expected width follows the build's pointer size.
    const std::size_t digits = 2 * sizeof(void*);
    EXPECT_EQ(KX2::PointerToString(nullptr), "0x" + std::string(digits, '0'));
    const std::string text = KX2::PointerToString(reinterpret_cast<void*>(uintptr_t{0xABC123}));
    // 0xABC123 has six digits, so zeros fill the rest of the width; the digits are upper case.
    EXPECT_EQ(text, "0x" + std::string(digits - 6, '0') + "ABC123");
    // The full 64-bit value only fits where pointers are eight bytes.
    if (sizeof(void*) == 8) {
        EXPECT_EQ(KX2::PointerToString(reinterpret_cast<void*>(uintptr_t{0xFEDCBA9876543210})),
                  "0xFEDCBA9876543210");
    }
}

TEST(StringHelpers, FormatStringReturnsEveryByteAtAnyLength) {
    // The lengths sit on both sides of 256 and 512 and far beyond them, so output that just fits,
    // just overflows or greatly exceeds those sizes is each checked.
    for (std::size_t length : {0, 1, 255, 256, 300, 511, 512, 5000}) {
        SCOPED_TRACE(length);
        const std::string body(length, 'x');
        EXPECT_EQ(KX2::FormatString("%s", body.c_str()), body);
        // Arguments after a long one must survive the retries.
        EXPECT_EQ(Formatted("%s|%d|%s", body.c_str(), 42, "end"), body + "|42|end");
    }
    EXPECT_EQ(KX2::FormatString("%s: %s; ", "Sprite", "0x1"), "Sprite: 0x1; ");
}

TEST(StringHelpers, SplitStringSkipsEmptyPieces) {
    struct Case {
        std::string text;
        std::string separator;
        std::vector<std::string> pieces;
    };
    // Doubled, leading and trailing separators produce no empty pieces, a separator may be several
    // characters, and empty text yields nothing.
    const Case cases[] = {
        {"a,,b", ",", {"a", "b"}},
        {",a,", ",", {"a"}},
        {"one::two", "::", {"one", "two"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"ab", "", {"ab"}},  // an empty separator splits nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " at " + c.separator);
        KX2::KXVector<std::string> pieces;
        KX2::SplitString(c.text, pieces, c.separator);
        // The casts match KXVector's int32_t sizes and indices.
        ASSERT_EQ(pieces.size(), static_cast<int32_t>(c.pieces.size()));
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(pieces[static_cast<int32_t>(i)], c.pieces[i]);
        }
    }
}

TEST(StringHelpers, ReplaceAllEndsAndCollapsesRuns) {
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        const char* result;
        bool replaced;
    };
    // The result tells whether the search text was found, not whether the text changed: identical
    // search and replacement return true with 'ab' untouched, and an empty search returns false.
    // Runs collapse because rounds repeat, so 'c////' becomes 'c//' and then 'c/'.
    const Case cases[] = {
        {"a//b///c////", "//", "/", "a/b/c/", true},
        {"a\\nb\\n", "\\n", "\n", "a\nb\n", true},
        {"c:\\x\\y", "\\", "/", "c:/x/y", true},
        {" a b ", " ", "", "ab", true},
        {"xyz", "q", "r", "xyz", false},
        {"abc", "", "x", "abc", false},
        {"ab", "ab", "ab", "ab", true},
        // Every round searches the whole text again.
        {"aab", "ab", "ba", "baa", true},
        {"abab", "ab", "ba", "bbaa", true},
    };
    // 'abab' passes through 'baba', which holds 'ab' again in the middle, and ends as 'bbaa'.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(KX2::ReplaceAll(text, c.search, c.replacement), c.replaced);
        EXPECT_EQ(text, c.result);
        // The same row must give the same text through UTF8String::ReplaceAll, whose return value
        // is not checked.
        KX2::UTF8String utf8(c.text);
        utf8.ReplaceAll(c.search, c.replacement);
        EXPECT_EQ(utf8.GetString(), c.result);
    }
}

// A replacement that recreates what it replaces would grow the text for ever:
// it stops at a bound, with one report.
TEST(StringHelpers, ReplaceAllThatKeepsGrowingStopsWithAReport) {
    // The first replacement contains its search text. The second lacks 'aba' but recreates it
    // across the join with neighboring letters, as in 'aaba' to 'abaab'. Either way the matches
    // never run out.
    const char* const cases[][3] = {{"aaa", "a", "aa"}, {"aaba", "aba", "baab"}};
    for (const auto& c : cases) {
        // A fresh capture per row, so each count belongs to one row.
        KX2Test::ExpectReports reports;
        std::string text = c[0];
        EXPECT_TRUE(KX2::ReplaceAll(text, c[1], c[2]));
        EXPECT_EQ(reports.Count(), 1u) << c[0];
        // The text must pass 4096 bytes yet stay under 4200, so the stop comes soon after the
        // bound is crossed, and the call still returns true.
        EXPECT_GT(text.size(), 4096u) << c[0];
        EXPECT_LT(text.size(), 4200u) << c[0];
    }
}

TEST(StringHelpers, IsDashCharacter) {
    // The negatives below include 0x2016, right after the accepted 0x2015, so the accepted set
    // cannot be a range running past it.
    for (uint32_t dash :
         {0x2Du, 0x58Au, 0x5BEu, 0x1806u, 0x2010u, 0x2013u, 0x2015u, 0x2E17u, 0x2E1Au, 0x301Cu,
          0x3030u, 0x30A0u, 0xFE31u, 0xFE32u, 0xFE58u, 0xFE63u, 0xFF0Du}) {
        EXPECT_TRUE(KX2::IsDashCharacter(dash)) << std::hex << dash;
    }
    // Zero and plain ASCII letters and underscore are not dashes.
    for (uint32_t other : {0x5Fu, 0x2009u, 0x2016u, 0x2212u, 0u, 0x61u}) {
        EXPECT_FALSE(KX2::IsDashCharacter(other)) << std::hex << other;
    }
}
