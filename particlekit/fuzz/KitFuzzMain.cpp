// The kit's fuzz drivers without libFuzzer.
#include "CorpusReplay.h"

int main(int argc, char** argv) { return CorpusReplay::ReplayCorpus(argc, argv, {16, 64, 64}); }
