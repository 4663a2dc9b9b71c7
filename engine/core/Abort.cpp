#include "engine/core/Abort.h"

#include <cstdio>
#include <cstdlib>

namespace KX2 {

void FlushBeforeAbort() { std::fflush(nullptr); }

void AbortAfterFlush(const char* reason) {
    std::fprintf(stderr, "Aborting: %s\n", reason);
    FlushBeforeAbort();
    std::abort();
}

}  // namespace KX2
