#pragma once

#include <cstdint>
#include <string>

namespace KX2 {

// One statement of the engine log with a text from the scripts, written
// verbatim (never as a format). Flags 0 take the log's own.
void WriteScriptLog(const char* file, const char* function, int32_t line, uint32_t flags,
                    const std::string& text);

}  // namespace KX2
