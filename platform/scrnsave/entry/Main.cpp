#include "platform/scrnsave/ScrnSaveLayer.h"

// The library owns the process entry, as on Windows.
int main(int argc, char** argv) { return ScrnSaveLayer::Run(argc, argv); }
