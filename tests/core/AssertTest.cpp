/*
 * Tests the assertion reporting. Each failing KX2_ASSERT or KX2_ERROR reaches ReportAssertion, and
 * the ExpectReports capture records the report's expression, message, file and line and answers it
 * with a chosen result. The tests check that execution goes on after a report, that IGNORE_FOREVER
 * silences one site and stops its condition being evaluated, that DEBUG makes the site evaluate
 * again, and that null flag pointers are never written. They also check that a report raised
 * inside another report's debug output does not recurse.
 */
#include <gtest/gtest.h>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "tests/support/ReportCapture.h"

namespace {

// Counts calls of CountedFalse; IgnoreForeverSilencesOnlyThatSite resets it to see whether a
// silenced site still evaluates its condition.
int g_Evaluations = 0;

bool CountedFalse() {
    ++g_Evaluations;
    return false;
}

// Two separate sites with the same condition and message text, so the test can show that silencing
// keys on the site and not on the text.
void CheckedSite() { KX2_ASSERT(CountedFalse(), "counted"); }
void OtherSiteSameText() { KX2_ASSERT(CountedFalse(), "counted"); }

}  // namespace

TEST(Assert, ReportCarriesSiteDetailsAndGoesOn) {
    KX2Test::ExpectReports reports;
    int after = 0;
    KX2_ASSERT(1 + 1 == 3, "arithmetic");
    ++after;
    // An error with an empty message records the expression ERROR_DETECTED, as the second report's
    // check shows.
    KX2_ERROR("");
    ASSERT_EQ(reports.Count(), 2u);
    const auto r = reports.Reports();
    EXPECT_EQ(r[0].expression, "1 + 1 == 3");
    EXPECT_EQ(r[0].message, "arithmetic");
    EXPECT_NE(r[0].file.find("AssertTest"), std::string::npos);
    EXPECT_GT(r[0].line, 0);
    EXPECT_EQ(r[1].expression, "ERROR_DETECTED");
    EXPECT_EQ(after, 1);
}

TEST(Assert, IgnoreForeverSilencesOnlyThatSite) {
    KX2Test::ExpectReports reports(KX2::ASSERT_RESULT_IGNORE_FOREVER);
    CheckedSite();
    CheckedSite();
    EXPECT_EQ(reports.Count(), 1u);
    // Reset after silencing, so only evaluations made by the silenced site would count.
    g_Evaluations = 0;
    CheckedSite();
    EXPECT_EQ(g_Evaluations, 0) << "a silenced site must not evaluate its condition";
    OtherSiteSameText();
    EXPECT_EQ(reports.Count(), 2u);
}

TEST(Assert, DebugResultSetsFlagAndReevaluates) {
    KX2Test::ExpectReports reports(KX2::ASSERT_RESULT_DEBUG);
    bool silenced = false;
    bool debug = false;
    // A DEBUG answer makes ReportAssertion return true and set the debug flag, while the silenced
    // flag stays false.
    EXPECT_TRUE(KX2::ReportAssertion("x", "", "f", "fn", 1, &silenced, &debug));
    EXPECT_TRUE(debug);
    EXPECT_FALSE(silenced);
    // Null flag pointers still give the true result; they are simply not written.
    EXPECT_TRUE(KX2::ReportAssertion("x", "", "f", "fn", 1, nullptr, nullptr));

    int evaluations = 0;
    // Because the DEBUG answer returns true, the macro evaluates the condition again: once before
    // the report and once after, giving 2.
    KX2_ASSERT(++evaluations < 0, "");
    EXPECT_EQ(evaluations, 2);
}

TEST(Assert, NullFlagPointersAreNeverWritten) {
    for (int32_t result : {KX2::ASSERT_RESULT_DEBUG, KX2::ASSERT_RESULT_IGNORE_FOREVER}) {
        KX2Test::ExpectReports reports(result);
        // DEBUG returns true and IGNORE_FOREVER returns false; with null pointers neither answer
        // can write a flag.
        EXPECT_EQ(KX2::ReportAssertion("x", "", "f", "fn", 1, nullptr, nullptr),
                  result == KX2::ASSERT_RESULT_DEBUG);
    }
}

TEST(Assert, WithoutAResponderNoDialogIsShownHere) {
    // Non-interactive runs answer Ignore, so the site keeps reporting.
    auto saved = KX2::SetAssertionResponder(nullptr);
    bool silenced = false;
    bool debug = false;
    EXPECT_FALSE(KX2::ReportAssertion("x", "m", "f", "fn", 1, &silenced, &debug));
    EXPECT_FALSE(silenced);
    EXPECT_FALSE(debug);
    KX2::SetAssertionResponder(saved);
}

namespace {

// Reports from inside the log's debug output, as a failing output would.
void ReportingHook(const std::string&) { KX2_ERROR("from the debug output"); }

}  // namespace

TEST(Assert, AReportDuringAReportDoesNotRecurse) {
    // A screen-output log sends the report through the debug output, where the hook raises a
    // second report.
    KX2::Log::SetGlobal(std::make_unique<KX2::Log>(KX2::LOG_INFO | KX2::LOG_OUTPUT_SCREEN, "log",
                                                   "Software\\Test", "Nested"));
    KX2::Platform::SetDebugTextHook(ReportingHook);
    KX2Test::ExpectReports reports;
    KX2::ReportAssertion("outer", "", "f", "fn", 1, nullptr, nullptr);
    KX2::Platform::SetDebugTextHook(nullptr);
    KX2::Log::DestroyGlobal();
    // The nested report goes to the debug output only, so nothing reports again.
    ASSERT_EQ(reports.Count(), 2u);
    // The nested report is recorded first: it is raised while the outer one is still being logged,
    // before the outer one reaches the capture.
    EXPECT_EQ(reports.Reports()[0].message, "from the debug output");
    EXPECT_EQ(reports.Reports()[1].expression, "outer");
}
