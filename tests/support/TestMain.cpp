#include <gtest/gtest.h>

#include <clocale>

#include "tests/support/ReportCapture.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    testing::InitGoogleTest(&argc, argv);
    KX2Test::InstallReportCapture();
    return RUN_ALL_TESTS();
}
