/*
 * Writes particle kit failures to the engine log at error level, as "what: message".
 */
#include "engine/particles/KitGuard.h"

#include "engine/core/Log.h"

namespace KX2 {

void LogKitFailure(const char* what, const std::string& message) {
    KX2_LOG(LOG_ERROR, "%s: %s", what, message.c_str());
}

}  // namespace KX2
