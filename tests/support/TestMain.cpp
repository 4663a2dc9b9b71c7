#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "tests/support/ReportCapture.h"

// SDL's video start leaves a buffer of the D-Bus library behind.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    // No dialog or message box may ever wait for a person during tests.
    ::setenv("KX2_NONINTERACTIVE", "1", 1);
    testing::InitGoogleTest(&argc, argv);
    KX2Test::InstallReportCapture();
    return RUN_ALL_TESTS();
}
