/*
 * Hands a script's text to the global engine log at the given file, function and line, or drops it
 * without one.
 */
#include "engine/script/ScriptLog.h"

#include "engine/core/Log.h"

namespace KX2 {

void WriteScriptLog(const char* file, const char* function, int32_t line, uint32_t flags,
                    const std::string& text) {
    Log* log = Log::GetGlobal();
    if (log == nullptr) return;
    log->WriteStringAt(file, function, line, flags != 0 ? flags : log->GetFlags(), text);
}

}  // namespace KX2
