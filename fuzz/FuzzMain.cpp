// The engine's fuzz drivers without libFuzzer.
#include "particlekit/fuzz/CorpusReplay.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    return CorpusReplay::ReplayCorpus(argc, argv, {8, 48, 16});
}
