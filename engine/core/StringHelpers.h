#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace KX2 {

template <typename T>
class KXVector;

// printf-style formatting into a string of any length.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args);

// "#" or "0x"/"0X" introduce hexadecimal, anything else is decimal; 0 when
// nothing can be read. A leading "0" with any other second byte gives 0.
int32_t StringToInt(const std::string& text);
double StringToDouble(const std::string& text);
// The same readings, but only of a text that is wholly such a number (the
// integer within 32 bits, the number finite); false leaves `value` alone.
bool TryStringToInt(const std::string& text, int32_t& value);
bool TryStringToDouble(const std::string& text, double& value);

std::string IntToString(int32_t value);
std::string UIntToString(uint32_t value);
// Upper-case hexadecimal, zero-padded to `width` when it is positive.
std::string IntToHexString(int32_t value, int32_t width = 0);
std::string DoubleToString(double value);
// decimals < 0: six decimals; 0: none; otherwise that many. `strip` removes
// trailing zeros and then a trailing point.
std::string FloatToString(double value, int32_t decimals, bool strip);
// "0x" and the full width of the pointer in upper-case hexadecimal.
std::string PointerToString(const void* pointer);

// Appends the non-empty pieces between occurrences of the separator.
void SplitString(const std::string& text, KXVector<std::string>& pieces,
                 const std::string& separator);
// Replaces every occurrence, including those that replacements form with the
// text around them; true when anything was replaced.
bool ReplaceAll(std::string& text, const std::string& search, const std::string& replacement);

// Dashes give a line break opportunity after them in word wrap.
bool IsDashCharacter(uint32_t codePoint);

}  // namespace KX2
