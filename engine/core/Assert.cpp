/*
 * Turns a failed check into a log entry and an answer. ReportAssertion marks the log as crashed
 * and writes the entry at critical level, or to stderr. It then asks Answer, which prefers an
 * installed responder and otherwise shows the platform dialog. The answer sets the caller's
 * silenced or debug flag, returns, or exits. A thread-local stage, set through StageScope, keeps a
 * report raised during logging from logging again, and one raised during logging or answering from
 * opening a dialog.
 */
#include "engine/core/Assert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/core/Abort.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/framework/Application.h"

namespace KX2 {

namespace {

std::mutex g_ResponderMutex;
AssertionResponder g_Responder;

// Where this thread is inside a report: a report made meanwhile must not
// start another dialog or write through a log write that is failing.
enum eReportStage { STAGE_NONE, STAGE_LOGGING, STAGE_ANSWERING };
thread_local eReportStage t_Stage = STAGE_NONE;

class StageScope {
public:
    // Saves the stage in force and restores it on scope exit, so nested reports unwind to the
    // right stage even when the call throws.
    explicit StageScope(eReportStage stage) : m_Saved(t_Stage) { t_Stage = stage; }
    ~StageScope() { t_Stage = m_Saved; }
    StageScope(const StageScope&) = delete;
    StageScope& operator=(const StageScope&) = delete;

private:
    eReportStage m_Saved;
};

std::string EntryText(const AssertionReport& report) {
    // ("ERROR_DETECTED", "") gives "An error occurred."; ("x > 0", "bad") gives "x > 0" with "bad"
    // tab-indented on the next line.
    const bool plainError = report.expression == "ERROR_DETECTED";
    if (report.message.empty()) return plainError ? "An error occurred." : report.expression;
    if (plainError) return report.message;
    return report.expression + "\n\t" + report.message;
}

void WriteToDebugOutput(const AssertionReport& report) {
    // Shaped like a compiler diagnostic, file(line) : [function], followed by the entry text.
    std::fprintf(stderr, "%s(%d) : [%s]\n\t%s\n", report.file.c_str(),
                 static_cast<int>(report.line), report.function.c_str(),
                 EntryText(report).c_str());
}

int32_t Answer(const AssertionReport& report, eReportStage outer) {
    AssertionResponder responder;
    {
        std::lock_guard<std::mutex> lock(g_ResponderMutex);
        responder = g_Responder;
    }
    // An installed responder answers nested reports too; only the dialog is held back.
    if (responder) return responder(report);
    // A report raised while another is logging or answering is ignored rather than stacking a
    // second dialog.
    if (outer != STAGE_NONE) return ASSERT_RESULT_IGNORE;
    StageScope stage(STAGE_ANSWERING);
    const Application* app = Application::Instance();
    // The dialog gets the game window as parent when an application exists, otherwise null.
    GameWindow* window = app ? app->GetGameWindow().get() : nullptr;
    return Platform::DisplayAssertDialog(report.expression, report.file, window, report.message,
                                         report.line, report.function);
}

}  // namespace

AssertionResponder SetAssertionResponder(AssertionResponder responder) {
    std::lock_guard<std::mutex> lock(g_ResponderMutex);
    std::swap(g_Responder, responder);
    return responder;
}

bool ReportAssertion(const char* expression, const std::string& message, const char* file,
                     const char* function, int32_t line, bool* silenced, bool* debug) {
    // Null strings become empty, so neither the report nor its entry text ever holds a null.
    const AssertionReport report{expression ? expression : "", message, file ? file : "",
                                 function ? function : "", line};
    const eReportStage outer = t_Stage;
    Log* log = Log::GetGlobal();
    // The crash flag is set even for nested reports that skip the log.
    if (log) log->SetCrashFlag();
    // A report raised from inside the log write goes to stderr instead of re-entering the log.
    if (log && outer != STAGE_LOGGING) {
        StageScope stage(STAGE_LOGGING);
        log->WriteStringAt(report.file.c_str(), report.function.c_str(), line, LOG_CRITICAL,
                           EntryText(report));
    } else {
        WriteToDebugOutput(report);
    }

    switch (Answer(report, outer)) {
    case ASSERT_RESULT_IGNORE:
        return false;
    case ASSERT_RESULT_IGNORE_FOREVER:
        if (silenced) *silenced = true;
        return false;
    case ASSERT_RESULT_EXIT:
        // Flushes first; std::exit then still runs atexit handlers and static destructors.
        FlushBeforeAbort();
        std::exit(1);
    case ASSERT_RESULT_DEBUG:
        if (debug) *debug = true;
        return true;
    // Any other value returns true without setting *debug, so the macro's debug path is not taken.
    default:
        return true;
    }
}

}  // namespace KX2
