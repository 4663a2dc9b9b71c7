// The engine's fuzz drivers without libFuzzer.
#include "engine/core/Assert.h"
#include "particlekit/fuzz/CorpusReplay.h"

int main(int argc, char** argv)
{
    // Damaged input is reported; the replay answers every report with Ignore.
    KX2::SetAssertionResponder([](const KX2::AssertionReport&) { return KX2::ASSERT_RESULT_IGNORE; });
    return CorpusReplay::ReplayCorpus(argc, argv, {8, 48, 16});
}
