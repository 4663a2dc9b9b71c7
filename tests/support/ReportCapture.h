#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/Assert.h"

namespace KX2Test {

// Called by the test main before any test runs.
void InstallReportCapture();

// While alive, assertion reports are collected and answered with `response`;
// without one, any report fails the running test.
class ExpectReports {
public:
    explicit ExpectReports(int32_t response = KX2::ASSERT_RESULT_IGNORE);
    ~ExpectReports();
    ExpectReports(const ExpectReports&) = delete;
    ExpectReports& operator=(const ExpectReports&) = delete;

    std::size_t Count() const;
    std::vector<KX2::AssertionReport> Reports() const;
    // Number of reports whose expression is exactly `expression`.
    std::size_t CountOf(const std::string& expression) const;
    void SetResponse(int32_t response);
};

}  // namespace KX2Test
