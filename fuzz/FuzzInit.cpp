// Set-up shared by the engine's drivers, run once before the first input by
// libFuzzer and by the corpus replay alike.
#include "engine/core/Assert.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Damaged input is reported; every report is answered with Ignore, so no
    // dialog waits for an answer that never comes.
    KX2::SetAssertionResponder([](const KX2::AssertionReport&) { return KX2::ASSERT_RESULT_IGNORE; });
    return 0;
}
