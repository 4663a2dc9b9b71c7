#pragma once

namespace KX2 {

// Flushes everything that must reach disk before a deliberate abort: stdio
// now; the log adds its own flush here.
void FlushBeforeAbort();

// Ends the process on a fault it cannot survive (such as a member call through
// a null pointer), after writing the reason to stderr and flushing.
[[noreturn]] void AbortAfterFlush(const char* reason);

}  // namespace KX2
