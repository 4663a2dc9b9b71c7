#include <cstdio>
#include <cstdlib>

#include "platform/scrnsave/ScrnSaveLayer.h"

namespace {

// Before the libraries' own initializers, which take a while on a busy
// machine: a stop asked for meanwhile still ends the saver cleanly.
void InstallEarly(int, char**, char**) { ScrnSaveLayer::InstallSignalHandlers(); }
[[gnu::used, gnu::section(".preinit_array")]] void (*g_InstallEarly)(int, char**, char**) = InstallEarly;

}  // namespace

// The library owns the process entry, as on Windows.
int main(int argc, char** argv) {
    const int status = ScrnSaveLayer::Run(argc, argv);
    // With the display gone, the libraries' exit handlers would only wait on
    // a server that is not there.
    if (ScrnSaveLayer::IsDisplayLost()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
