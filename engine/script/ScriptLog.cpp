#include "engine/script/ScriptLog.h"

namespace KX2 {

// The engine log is not on this branch yet.
void WriteScriptLog(const char* file, const char* function, int32_t line, uint32_t flags,
                    const std::string& text) {
    static_cast<void>(file);
    static_cast<void>(function);
    static_cast<void>(line);
    static_cast<void>(flags);
    static_cast<void>(text);
}

}  // namespace KX2
