#include "engine/core/Assert.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace KX2 {

namespace {

std::mutex g_ResponderMutex;
AssertionResponder g_Responder;

int32_t RespondWithoutDialog(const AssertionReport& report) {
    std::fprintf(stderr, "%s:%d: %s: %s\n\t%s\n", report.file.c_str(), static_cast<int>(report.line),
                 report.function.c_str(), report.expression.c_str(), report.message.c_str());
    return ASSERT_RESULT_IGNORE;
}

}  // namespace

AssertionResponder SetAssertionResponder(AssertionResponder responder) {
    std::lock_guard<std::mutex> lock(g_ResponderMutex);
    std::swap(g_Responder, responder);
    return responder;
}

bool ReportAssertion(const char* expression, const std::string& message, const char* file,
                     const char* function, int32_t line, bool* silenced, bool* debug) {
    AssertionReport report{expression ? expression : "", message, file ? file : "",
                           function ? function : "", line};
    AssertionResponder responder;
    {
        std::lock_guard<std::mutex> lock(g_ResponderMutex);
        responder = g_Responder;
    }
    const int32_t result = responder ? responder(report) : RespondWithoutDialog(report);
    switch (result) {
    case ASSERT_RESULT_IGNORE:
        return false;
    case ASSERT_RESULT_IGNORE_FOREVER:
        if (silenced) *silenced = true;
        return false;
    case ASSERT_RESULT_EXIT:
        std::exit(1);
    case ASSERT_RESULT_DEBUG:
        if (debug) *debug = true;
        return true;
    default:
        return true;
    }
}

}  // namespace KX2
