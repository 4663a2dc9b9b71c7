#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace KX2 {

// Dialog results: what the user chose for a report.
enum eAssertResult : int32_t {
    ASSERT_RESULT_DEBUG = 200,
    ASSERT_RESULT_IGNORE = 201,
    ASSERT_RESULT_IGNORE_FOREVER = 202,
    ASSERT_RESULT_EXIT = 203,
};

struct AssertionReport {
    std::string expression;
    std::string message;
    std::string file;
    std::string function;
    int32_t line = 0;
};

// Answers a report in place of the assert dialog, giving one of the results
// above. Tests and headless runs install one so no dialog ever blocks.
using AssertionResponder = std::function<int32_t(const AssertionReport&)>;

// Returns the responder that was installed before.
AssertionResponder SetAssertionResponder(AssertionResponder responder);

// Reports a broken expectation. Returns true when the user asked to debug
// (and then sets *debug); silences the site through *silenced on
// Ignore Forever. Either pointer may be null.
bool ReportAssertion(const char* expression, const std::string& message, const char* file,
                     const char* function, int32_t line, bool* silenced, bool* debug);

}  // namespace KX2

// The call site keeps its own silenced flag; the check never returns early by
// itself, and on the debug path the condition is evaluated once more.
#define KX2_ASSERT(condition, message) KX2_ASSERT_AS(condition, #condition, message)

// A check reported under its usual expression where the code must test it
// another way (a guard against a missing object, another container).
#define KX2_ASSERT_AS(condition, expression, message)                                           \
    do {                                                                                        \
        static bool kx2SiteSilenced = false;                                                    \
        if (!kx2SiteSilenced && !(condition)) {                                                 \
            bool kx2Debug = false;                                                              \
            if (::KX2::ReportAssertion(expression, std::string(message), __FILE__,              \
                                       __PRETTY_FUNCTION__, __LINE__, &kx2SiteSilenced,         \
                                       &kx2Debug) &&                                            \
                kx2Debug) {                                                                     \
                static_cast<void>(condition);                                                   \
            }                                                                                   \
        }                                                                                       \
    } while (0)

// A plain error report without a condition.
#define KX2_ERROR(message)                                                                      \
    do {                                                                                        \
        static bool kx2SiteSilenced = false;                                                    \
        if (!kx2SiteSilenced) {                                                                 \
            bool kx2Debug = false;                                                              \
            ::KX2::ReportAssertion("ERROR_DETECTED", std::string(message), __FILE__,            \
                                   __PRETTY_FUNCTION__, __LINE__, &kx2SiteSilenced, &kx2Debug); \
        }                                                                                       \
    } while (0)
