#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "tests/support/ReportCapture.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    // No dialog or message box may ever wait for a person during tests.
    ::setenv("KX2_NONINTERACTIVE", "1", 1);
    testing::InitGoogleTest(&argc, argv);
    KX2Test::InstallReportCapture();
    return RUN_ALL_TESTS();
}
