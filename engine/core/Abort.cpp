/*
 * Prints the reason, flushes the log and every stdio stream, then aborts.
 */
#include "engine/core/Abort.h"

#include <cstdio>
#include <cstdlib>

#include "engine/core/Log.h"

namespace KX2 {

void FlushBeforeAbort() {
    if (Log* log = Log::GetGlobal()) log->FlushForExit();
    // A null stream flushes every open output stream, since std::abort itself flushes nothing.
    std::fflush(nullptr);
}

void AbortAfterFlush(const char* reason) {
    std::fprintf(stderr, "Aborting: %s\n", reason);
    FlushBeforeAbort();
    std::abort();
}

}  // namespace KX2
