#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempHome.h"
#include "tests/support/XServer.h"

// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using KX2Test::XServer;

// A top-level window on the server that outlives the connection that made it.
unsigned long MakeWindow(const XServer& server) {
    Display* display = XOpenDisplay(server.Name().c_str());
    if (!display) return 0;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 240, 0, 0, 0);
    XMapWindow(display, window);
    XSetCloseDownMode(display, RetainPermanent);
    XCloseDisplay(display);
    return window;
}

// The program on the bundled data beside it, in a home of its own for each
// start, with its output in a file there (or a pipe, when given).
class ProgramLife : public testing::Test {
protected:
    void TearDown() override {
        if (m_Child > 0) {
            kill(m_Child, SIGKILL);
            waitpid(m_Child, nullptr, 0);
        }
    }

    void Start(const std::string& display, const std::vector<std::string>& mode, int outputFd = -1) {
        std::vector<std::string> arguments = {KX2_PROGRAM};
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        m_Run = m_Home.Path() + "/" + std::to_string(++m_Runs);
        std::filesystem::create_directories(m_Run + "/runtime");
        std::filesystem::permissions(m_Run + "/runtime", std::filesystem::perms::owner_all);
        std::vector<std::string> variables = {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "HOME=" + m_Run,
                                              "XDG_DATA_HOME=" + m_Run + "/share",
                                              "XDG_CONFIG_HOME=" + m_Run + "/config",
                                              "XDG_RUNTIME_DIR=" + m_Run + "/runtime"};
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const std::string name = text.substr(0, text.find('='));
            bool replaced = false;
            for (const std::string& variable : variables) replaced = replaced || variable.rfind(name + "=", 0) == 0;
            if (!replaced) variables.push_back(text);
        }
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string output = m_Run + "/output";
        if (outputFd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
            posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        // The program starts with SIGPIPE as a shell would give it, not as
        // the test runner keeps it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        ASSERT_EQ(0, posix_spawn(&m_Child, argv[0], &actions, &attributes, argv.data(), envp.data()));
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }

    std::string LogText() const {
        std::string text;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Run))
            if (entry.path().extension() == ".log") text += KX2Test::TempHome::ReadFile(entry.path().string());
        return text;
    }
    std::string Settings() const { return KX2Test::TempHome::ReadFile(m_Run + "/config/vantorel/user.reg"); }
    bool SavedAsCleanEnd() const {
        return Settings().find("shutdowncorrect=sz:boolean:true\n") != std::string::npos;
    }
    std::string Output() const { return KX2Test::TempHome::ReadFile(m_Run + "/output"); }

    // Waits up to a minute for the log to hold the text, while the program runs.
    ::testing::AssertionResult LogSays(const std::string& text) {
        for (int i = 0; i < 6000; ++i) {
            if (LogText().find(text) != std::string::npos) return ::testing::AssertionSuccess();
            if (Wait(0ms) != -1) return ::testing::AssertionFailure() << "ended on its own:\n" << Output();
            std::this_thread::sleep_for(10ms);
        }
        return ::testing::AssertionFailure() << "the log never said \"" << text << "\":\n" << LogText();
    }

    // The child's wait status once it has ended within `limit`, else -1.
    int Wait(std::chrono::milliseconds limit) {
        const Clock::time_point start = Clock::now();
        do {
            int status = 0;
            if (waitpid(m_Child, &status, WNOHANG) == m_Child) {
                m_Child = -1;
                return status;
            }
            std::this_thread::sleep_for(2ms);
        } while (Clock::now() - start < limit);
        return -1;
    }

    // Whether the child has its own handler for the signal yet.
    bool Catches(int signal) const {
        std::ifstream status("/proc/" + std::to_string(m_Child) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
        return false;
    }

    KX2Test::TempHome m_Home;
    std::string m_Run;
    int m_Runs = 0;
    pid_t m_Child = -1;
};

// The settings were loaded (and marked as a run going on) once the file exists.
constexpr const char* kFrames = "\nVelmorant ";

struct LossCase {
    const char* name;
    bool preview;
    const char* waitFor;  // in the log, before the server ends
    bool stopFirst;       // SIGTERM first: the program is saving when the server goes
};

// The X server ends under the program: it ends with status 0, says so in
// its log, and saves its settings as a clean end. How soon it ends is
// measured by bench/saver-endings.py.
TEST_F(ProgramLife, ALostDisplayEndsItCleanly) {
    const LossCase cases[] = {
        {"during start-up", false, "Data folder", false},
        {"while running", false, kFrames, false},
        {"during shutdown", false, kFrames, true},
        {"under a preview", true, kFrames, false},
    };
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.name);
        XServer server;
        ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
        std::vector<std::string> mode = {"/s"};
        if (c.preview) mode = {"/p", std::to_string(MakeWindow(server))};
        Start(server.Name(), mode);
        ASSERT_TRUE(LogSays(c.waitFor));
        if (c.stopFirst) kill(m_Child, SIGTERM);
        const bool loaded = !Settings().empty();
        server.End();
        // Past the bound a save under way is given after the loss.
        const int status = Wait(30s);
        ASSERT_NE(-1, status) << "still running 30 s after the X server ended:\n" << Output();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << ":\n" << Output();
        // Stopping already, the program may have closed its log: its output says it then.
        if (c.stopFirst)
            EXPECT_NE(std::string::npos, Output().find("was lost")) << Output();
        else
            EXPECT_NE(std::string::npos, LogText().find("The X display was lost")) << LogText();
        if (loaded) {
            EXPECT_TRUE(SavedAsCleanEnd()) << Settings() << Output() << LogText();
        }
    }
}

// SIGHUP (a terminal or session closed) ends the saver as SIGTERM does:
// status 0, the settings saved as a clean end.
TEST_F(ProgramLife, SighupEndsItLikeSigterm) {
    XServer server;
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    Start(server.Name(), {"/s"});
    ASSERT_TRUE(LogSays(kFrames));
    kill(m_Child, SIGHUP);
    const int status = Wait(10s);
    ASSERT_NE(-1, status) << "still running 10 s after SIGHUP";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << ":\n" << Output();
    EXPECT_TRUE(SavedAsCleanEnd()) << Settings();
}

// Output into a pipe that closes after the first line (`| head -n 1`) ends
// nothing: the saver runs on and ends on SIGTERM as usual.
TEST_F(ProgramLife, AClosedOutputPipeIsNoReasonToEnd) {
    XServer server;
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    Start(server.Name(), {"/s"}, fds[1]);
    close(fds[1]);
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
    }
    close(fds[0]);
    ASSERT_TRUE(LogSays(kFrames));
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(-1, Wait(0ms)) << "ended when its output closed";
    kill(m_Child, SIGTERM);
    const int status = Wait(10s);
    ASSERT_NE(-1, status) << "still running 10 s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_TRUE(SavedAsCleanEnd()) << Settings();
}

// SIGTERM at any moment of start-up, from the moment the program's own
// handlers are in place, ends it with status 0; once start-up has loaded
// the settings, they are saved as a clean end. How soon it ends is measured
// by bench/saver-endings.py.
TEST_F(ProgramLife, AStopDuringStartUpEndsItCleanly) {
    const char* moments[] = {"handlers in place", "Data folder", "Adapter:"};
    for (const char* moment : moments) {
        SCOPED_TRACE(moment);
        XServer server;
        ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
        Start(server.Name(), {"/s"});
        if (std::string(moment) == "handlers in place") {
            while (!Catches(SIGTERM) && Wait(0ms) == -1) std::this_thread::sleep_for(1ms);
        } else {
            ASSERT_TRUE(LogSays(moment));
        }
        const bool loaded = !Settings().empty();
        kill(m_Child, SIGTERM);
        const int status = Wait(10s);
        ASSERT_NE(-1, status) << "still running 10 s after SIGTERM";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << ":\n" << Output();
        if (loaded) {
            EXPECT_TRUE(SavedAsCleanEnd()) << Settings() << Output() << LogText();
        }
    }
}

}  // namespace
