/*
 * Routes engine assertion reports to gtest. Outside every ExpectReports scope, a report fails the
 * test; inside one, it is recorded and answered with the current response. Scopes nest through
 * g_Depth, and the mutex guards all of this shared state.
 */
#include "tests/support/ReportCapture.h"

#include <gtest/gtest.h>

#include <mutex>

namespace KX2Test {

namespace {

std::mutex g_Mutex;
int g_Depth = 0;
// Each constructor and SetResponse overwrite it; a destructor leaves it as it is.
int32_t g_Response = KX2::ASSERT_RESULT_IGNORE;
std::vector<KX2::AssertionReport> g_Reports;

int32_t Respond(const KX2::AssertionReport& report) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_Depth == 0) {
        ADD_FAILURE() << "unexpected assertion report: " << report.expression << " / "
                      << report.message << " in " << report.function << " at " << report.file
                      << ":" << report.line;
        // An unexpected report fails the test and is then ignored.
        return KX2::ASSERT_RESULT_IGNORE;
    }
    g_Reports.push_back(report);
    return g_Response;
}

}  // namespace

void InstallReportCapture() { KX2::SetAssertionResponder(Respond); }

ExpectReports::ExpectReports(int32_t response) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    // Only the outermost scope clears earlier reports, so nested scopes share one list.
    if (g_Depth++ == 0) g_Reports.clear();
    g_Response = response;
}

ExpectReports::~ExpectReports() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    --g_Depth;
}

std::size_t ExpectReports::Count() const {
    std::lock_guard<std::mutex> lock(g_Mutex);
    return g_Reports.size();
}

std::vector<KX2::AssertionReport> ExpectReports::Reports() const {
    std::lock_guard<std::mutex> lock(g_Mutex);
    return g_Reports;
}

std::size_t ExpectReports::CountOf(const std::string& expression) const {
    std::lock_guard<std::mutex> lock(g_Mutex);
    std::size_t n = 0;
    for (const auto& r : g_Reports) n += r.expression == expression;
    return n;
}

void ExpectReports::SetResponse(int32_t response) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Response = response;
}

}  // namespace KX2Test
