/*
 * Formats numbers and pointers into text, reads integers and doubles leniently or strictly, and
 * splits, replaces and classifies dashes. FormatString goes through FormatStringV, which tries a
 * stack buffer and then doubling heap buffers. StringToInt sends hexadecimal digits to ParseHex
 * and everything else to ParseDecimal. TryStringToInt first checks the whole text and then takes
 * its value from StringToInt, so the strict and lenient readings agree.
 */
#include "engine/core/StringHelpers.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/Assert.h"
#include "engine/core/FastVector.h"
#include "engine/core/KXVector.h"

namespace KX2 {

namespace {

// Results of up to 255 bytes plus the terminator need no heap buffer.
constexpr std::size_t kStackBufferSize = 256;

// vsnprintf on a copy of the arguments, so that every retry starts from the first.
int FormatInto(char* buffer, std::size_t size, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int written = std::vsnprintf(buffer, size, format, copy);
    va_end(copy);
    return written;
}

int32_t ParseHex(const char* digits) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(digits, &end, 16);
    // No digits read, as in "#" alone or "#zz", gives 0.
    if (end == digits) {
        return 0;
    }
    // Kept modulo 2^32 like a scanned unsigned int: colours use all 32 bits
    // ("#FFFFFFFF" is -1) and "#-2" stays -2.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

int32_t ParseDecimal(const char* digits) {
    char* end = nullptr;
    const long long value = std::strtoll(digits, &end, 10);
    if (end == digits) {
        return 0;
    }
    // Values beyond 32 bits are clamped rather than wrapped: "99999999999" gives INT32_MAX, and
    // strtoll's own overflow results clamp the same way.
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    return value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

}  // namespace

std::string FormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    return text;
}

std::string FormatStringV(const char* format, va_list args) {
    // A null format gives an empty string instead of reaching vsnprintf.
    if (!format) {
        return std::string();
    }
    char buffer[kStackBufferSize];
    int written = FormatInto(buffer, sizeof buffer, format, args);
    if (written < 0) {
        return std::string();
    }
    // `written` excludes the terminator, so a 256-byte result does not fit the 256-byte buffer and
    // goes on to the heap.
    if (static_cast<std::size_t>(written) < sizeof buffer) {
        return std::string(buffer, static_cast<std::size_t>(written));
    }
    fastvector<char> heap(buffer, sizeof buffer);
    // Sizes run 512, 1024 and so on: a 600-byte result fails at 512 and fits at 1024.
    for (std::size_t size = 2 * kStackBufferSize;; size *= 2) {
        heap.resize(size, '\0');
        written = FormatInto(&heap[0], size, format, args);
        if (written < 0) {
            return std::string();
        }
        if (static_cast<std::size_t>(written) < size) {
            return std::string(&heap[0], static_cast<std::size_t>(written));
        }
    }
}

int32_t StringToInt(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    if (text[0] == '#') {
        return ParseHex(text.c_str() + 1);
    }
    // A text of three or more bytes that starts with "0" is hexadecimal or nothing: "0x1F" gives
    // 31 and "012" gives 0, while the two-byte "07" goes on to decimal and gives 7.
    if (text.size() >= 3 && text[0] == '0') {
        if (text[1] == 'x' || text[1] == 'X') {
            return ParseHex(text.c_str() + 2);
        }
        return 0;
    }
    // strtoll skips leading whitespace, accepts a sign and ignores trailing bytes, so "12abc"
    // gives 12.
    return ParseDecimal(text.c_str());
}

bool TryStringToInt(const std::string& text, int32_t& value) {
    const bool hash = !text.empty() && text[0] == '#';
    const bool hex = hash || (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'));
    // `start` is where the digits begin: 1 after "#", 2 after "0x", otherwise 0.
    const std::size_t start = hash ? 1 : hex ? 2 : 0;
    // Refused: nothing after the prefix, whitespace where the digits start (strtol would skip it),
    // and the leading-zero decimals that StringToInt reads as 0.
    if (start >= text.size() || std::isspace(static_cast<unsigned char>(text[start])) ||
        (!hex && text.size() >= 3 && text[0] == '0')) {
        return false;
    }
    char* end = nullptr;
    // Cleared so that only an ERANGE from this call rejects the text.
    errno = 0;
    const long long read = hex ? static_cast<long long>(std::strtoull(text.c_str() + start, &end, 16))
                               : std::strtoll(text.c_str(), &end, 10);
    // Hexadecimal must fit 32 unsigned bits, so "#FFFFFFFF" passes and yields -1; decimal must fit
    // a signed 32-bit value.
    const bool fits = hex ? (read >= 0 && read <= static_cast<long long>(UINT32_MAX)) : (read >= INT32_MIN && read <= INT32_MAX);
    // Trailing bytes fail at *end, and a minus after the prefix is refused, since strtoull would
    // negate it.
    if (errno != 0 || *end != '\0' || !fits || (hex && text[start] == '-')) {
        return false;
    }
    value = StringToInt(text);
    return true;
}

bool TryStringToDouble(const std::string& text, double& value) {
    // Leading whitespace is refused because strtod would skip it; "inf", "nan" and overflowing
    // values parse but fail the finiteness test.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    char* end = nullptr;
    const double read = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(read)) {
        return false;
    }
    value = read;
    return true;
}

double StringToDouble(const std::string& text) {
    if (text.empty()) {
        return 0.0;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Nothing read gives 0.0; a partial reading such as "1.5x" gives 1.5.
    return end == text.c_str() ? 0.0 : value;
}

std::string IntToString(int32_t value) { return FormatString("%d", value); }

std::string UIntToString(uint32_t value) { return FormatString("%u", value); }

std::string IntToHexString(int32_t value, int32_t width) {
    // A negative value prints as its 32-bit pattern: -1 gives "FFFFFFFF".
    const unsigned bits = static_cast<uint32_t>(value);
    if (width > 0) {
        // For example, 255 with width 4 gives "00FF".
        return FormatString("%0*X", width, bits);
    }
    return FormatString("%X", bits);
}

// Six significant digits: 0.1 gives "0.1", 1234567 gives "1.23457e+06".
std::string DoubleToString(double value) { return FormatString("%lg", value); }

std::string FloatToString(double value, int32_t decimals, bool strip) {
    if (decimals == 0) {
        // Precision 0: 2.7 gives "3", with no point.
        return FormatString("%.lf", value);
    }
    std::string text =
        decimals < 0 ? FormatString("%lf", value) : FormatString("%.*lf", decimals, value);
    // Only a fraction has zeros to strip; "inf" and "nan" have none.
    if (strip && text.find('.') != std::string::npos) {
        // The point stops the erase, so "1.500000" becomes "1.5" and "2.000000" becomes "2." and
        // then "2".
        text.erase(text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

std::string PointerToString(const void* pointer) {
    // The width doubles the pointer size, so a null pointer on a 64-bit build prints as
    // "0x0000000000000000".
    return FormatString("0x%0*" PRIXPTR, static_cast<int>(2 * sizeof pointer),
                        reinterpret_cast<uintptr_t>(pointer));
}

void SplitString(const std::string& text, KXVector<std::string>& pieces,
                 const std::string& separator) {
    if (separator.empty()) {
        // Nothing to split at; searching for "" would never advance.
        if (!text.empty()) {
            pieces.push_back(text);
        }
        return;
    }
    // "a,,b," split at "," appends "a" and "b": empty pieces between adjacent separators and at
    // either end are dropped.
    std::size_t begin = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, begin)) {
        if (at > begin) {
            pieces.push_back(text.substr(begin, at - begin));
        }
        begin = at + separator.size();
    }
    if (begin < text.size()) {
        pieces.push_back(text.substr(begin));
    }
}

bool ReplaceAll(std::string& text, const std::string& search, const std::string& replacement) {
    if (search.empty()) {
        return false;
    }
    // Replacing a text by itself changes nothing and would never end; the answer only tells
    // whether it occurs.
    if (replacement == search) {
        return text.find(search) != std::string::npos;
    }
    // Each round replaces the first occurrence in the whole text, so that one
    // formed by a replacement and its neighbours is replaced too ("//" to "/"
    // collapses runs, "aab" with "ab" to "ba" gives "baa"). Nothing before
    // the last replacement matched, so the search may resume one search length
    // before it. A replacement that contains what it replaces would grow the
    // text for ever: that stops at a bound.
    const std::size_t limit = 2 * text.size() + 4096;
    bool replaced = false;
    for (std::size_t at = text.find(search); at != std::string::npos;
         at = text.find(search, at - std::min(at, search.size() - 1))) {
        // The bound is fixed from the starting size: a 100-byte text stops once it passes 4296
        // bytes, keeping what was replaced so far.
        if (text.size() > limit) {
            KX2_ERROR(FormatString("Replacing \"%s\" by \"%s\" keeps the text growing; stopped at %zu bytes",
                                   search.c_str(), replacement.c_str(), text.size()));
            break;
        }
        text.replace(at, search.size(), replacement);
        replaced = true;
    }
    return replaced;
}

bool IsDashCharacter(uint32_t codePoint) {
    switch (codePoint) {
    case 0x002D:
    case 0x058A:
    case 0x05BE:
    case 0x1806:
    case 0x2E17:
    case 0x2E1A:
    case 0x301C:
    case 0x3030:
    case 0x30A0:
    case 0xFE31:
    case 0xFE32:
    case 0xFE58:
    case 0xFE63:
    case 0xFF0D:
        return true;
    default:
        // Besides the listed code points, the block from 0x2010 to 0x2015 counts; everything else
        // does not.
        return codePoint >= 0x2010 && codePoint <= 0x2015;
    }
}

}  // namespace KX2
