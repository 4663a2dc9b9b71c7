#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdlib>

#include "tests/support/ReportCapture.h"

// SDL's video start leaves a buffer of the D-Bus library behind.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    // No dialog or message box may ever wait for a person during tests.
    ::setenv("KX2_NONINTERACTIVE", "1", 1);
    // As in the program, a reader that went away is an error to the writer,
    // not a reason to end: two loaded CI runs lost a test to SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    KX2Test::InstallReportCapture();
    return RUN_ALL_TESTS();
}
