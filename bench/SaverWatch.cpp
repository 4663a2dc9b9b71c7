// Starts a screen saver on the X display and watches it as a user sees it:
// the frames it puts on the screen (bursts of the server's DAMAGE reports on
// the root window), the CPU it and the X server use, its memory, and, when
// asked, how fast its window goes and the process ends after a key or
// SIGTERM. Prints "name=value" lines.
//
//   saver-watch [--seconds S] [--server PID] [--end term|key|kill] [--paint] -- PROGRAM ARGS...
//
// --paint fills the screen once before the start, as a desktop would have:
// the first drawing on a fresh Xvfb also pays for its frame buffer's pages.
//
//   first_frame_ms    exec to the first frame covering half the screen
//   first_frame_cpu_s, first_frame_rss_mib   the program's CPU and peak
//                     memory by then
//   frames, fps       frames in the S seconds after the first one
//   interval_median_ms, interval_p90_ms   between frames
//   cpu_s             the program's CPU (user + system, its threads and the
//                     children it waited for) over those S seconds
//   server_cpu_s      the X server's (--server) over the same time
//   peak_rss_mib      the program's peak resident memory at the end
//   gl_libraries      OpenGL libraries mapped into the program at the end
//   hidden_ms         the key or SIGTERM to its window off the screen
//   exit_ms, status   the key or SIGTERM to the end of the process
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Reports further apart than this start a new frame (server milliseconds).
constexpr unsigned long kFrameGapMs = 6;

double Since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// User and system seconds of a process, with those of the children it has
// waited for.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream fields(text.substr(end + 2));
    std::vector<std::string> f;
    for (std::string field; fields >> field;) f.push_back(field);
    if (f.size() < 15) return 0;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (std::stod(f[11]) + std::stod(f[12]) + std::stod(f[13]) + std::stod(f[14])) / ticks;
}

double PeakRssMiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Libraries of OpenGL, its drivers and its compiler mapped by the process.
std::string GLLibraries(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> found;
    const char* const marks[] = {"/libGL", "/libEGL", "/libOpenGL", "/libGLEW", "/libGLU", "_dri.so", "/libLLVM",
                                 "/libglapi"};
    for (std::string line; std::getline(in, line);) {
        const size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        for (const char* mark : marks)
            if (path.find(mark) != std::string::npos) found.insert(path.substr(path.rfind('/') + 1));
    }
    std::string list;
    for (const std::string& name : found) list += (list.empty() ? "" : ",") + name;
    return list.empty() ? "none" : list;
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

struct Watch {
    Display* display = nullptr;
    int damageEvent = 0;
    Window saverWindow = 0;  // the first window the program mapped
    bool windowGone = false;
    unsigned long lastReport = 0;
    bool inFrame = false;
    long frameArea = 0;
    // Frames begun, as server times.
    std::vector<unsigned long> frameStarts;
    long screenArea = 0;

    // Handles what has come; true when a new frame began.
    bool Drain() {
        bool began = false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !saverWindow) saverWindow = event.xmap.window;
            if ((event.type == UnmapNotify && event.xunmap.window == saverWindow) ||
                (event.type == DestroyNotify && event.xdestroywindow.window == saverWindow))
                windowGone = saverWindow != 0;
            if (event.type != damageEvent + XDamageNotify) continue;
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            const long area = long(damage.area.width) * long(damage.area.height);
            if (!inFrame || damage.timestamp - lastReport > kFrameGapMs) {
                frameStarts.push_back(damage.timestamp);
                frameArea = 0;
                inFrame = true;
                began = true;
            }
            frameArea += area;
            lastReport = damage.timestamp;
        }
        return began;
    }

    void Wait(int milliseconds) {
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        if (XPending(display) == 0) poll(&fd, 1, milliseconds);
    }
};

int Usage() {
    std::fprintf(stderr,
                 "usage: saver-watch [--seconds S] [--server PID] [--end term|key|kill] [--paint] -- PROGRAM ARGS...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 30;
    pid_t server = 0;
    std::string end = "term";
    bool paint = false;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string option = argv[first];
        if (option == "--") {
            ++first;
            break;
        }
        if (option == "--paint") {
            paint = true;
            continue;
        }
        if (first + 1 >= argc) return Usage();
        if (option == "--seconds") seconds = std::atof(argv[++first]);
        else if (option == "--server") server = pid_t(std::atoi(argv[++first]));
        else if (option == "--end") end = argv[++first];
        else return Usage();
    }
    if (first >= argc || (end != "term" && end != "key" && end != "kill")) return Usage();

    Watch watch;
    watch.display = XOpenDisplay(nullptr);
    if (!watch.display) {
        std::fprintf(stderr, "saver-watch: cannot open the display\n");
        return 1;
    }
    int damageError = 0, xtestEvent = 0, xtestError = 0, major = 0, minor = 0;
    if (!XDamageQueryExtension(watch.display, &watch.damageEvent, &damageError) ||
        !XTestQueryExtension(watch.display, &xtestEvent, &xtestError, &major, &minor)) {
        std::fprintf(stderr, "saver-watch: the display has no DAMAGE or XTEST extension\n");
        return 1;
    }
    const Window root = DefaultRootWindow(watch.display);
    watch.screenArea = long(DisplayWidth(watch.display, DefaultScreen(watch.display))) *
                       DisplayHeight(watch.display, DefaultScreen(watch.display));
    if (paint) {
        XSetWindowBackground(watch.display, root, 0x203040);
        XClearWindow(watch.display, root);
        XSync(watch.display, False);
    }
    XSelectInput(watch.display, root, SubstructureNotifyMask);
    // Drawing in any window of the screen is reported on the root window.
    XDamageCreate(watch.display, root, XDamageReportRawRectangles);
    // What the server reports of the screen as it was is no frame.
    XSync(watch.display, False);
    watch.Drain();
    watch.frameStarts.clear();
    watch.inFrame = false;

    const Clock::time_point started = Clock::now();
    const pid_t program = fork();
    if (program == 0) {
        execvp(argv[first], argv + first);
        std::perror("saver-watch: exec");
        _exit(127);
    }
    auto ended = [&] { return waitpid(program, nullptr, WNOHANG) == program; };

    // The first frame that covers half the screen.
    double firstFrame = -1;
    while (firstFrame < 0) {
        watch.Wait(20);
        watch.Drain();
        if (watch.inFrame && watch.frameArea * 2 >= watch.screenArea) firstFrame = Since(started);
        if (Since(started) > 120000 || ended()) {
            std::fprintf(stderr, "saver-watch: no frame within two minutes\n");
            kill(program, SIGKILL);
            return 1;
        }
    }
    const size_t firstIndex = watch.frameStarts.size();
    const double cpu0 = CpuSeconds(program), server0 = server ? CpuSeconds(server) : 0;
    const double firstFramePeak = PeakRssMiB(program);
    const Clock::time_point counting = Clock::now();
    while (Since(counting) < seconds * 1000) {
        watch.Wait(int(std::max(1.0, seconds * 1000 - Since(counting))));
        watch.Drain();
    }
    const double cpu = CpuSeconds(program) - cpu0, serverCpu = server ? CpuSeconds(server) - server0 : 0;
    const double counted = Since(counting) / 1000;
    std::vector<double> intervals;
    for (size_t i = firstIndex; i < watch.frameStarts.size(); ++i)
        intervals.push_back(double(watch.frameStarts[i] - watch.frameStarts[i - 1]));
    const size_t frames = watch.frameStarts.size() - firstIndex;
    const double peak = PeakRssMiB(program);
    const std::string gl = GLLibraries(program);

    // The end, as the user or the session asks for it.
    const Clock::time_point asked = Clock::now();
    if (end == "key") {
        const KeyCode space = XKeysymToKeycode(watch.display, XK_space);
        XTestFakeKeyEvent(watch.display, space, True, 0);
        XTestFakeKeyEvent(watch.display, space, False, 0);
        XFlush(watch.display);
    } else {
        kill(program, end == "kill" ? SIGKILL : SIGTERM);
    }
    double hidden = -1, exited = -1;
    int status = 0;
    while (exited < 0 && Since(asked) < 30000) {
        watch.Wait(1);
        watch.Drain();
        if (watch.windowGone && hidden < 0) hidden = Since(asked);
        if (waitpid(program, &status, WNOHANG) == program) exited = Since(asked);
    }
    if (exited < 0) {
        kill(program, SIGKILL);
        waitpid(program, &status, 0);
    }
    // A window destroyed with its process shows up after the exit.
    for (int i = 0; i < 50 && hidden < 0 && watch.saverWindow; ++i) {
        watch.Wait(2);
        watch.Drain();
        if (watch.windowGone) hidden = Since(asked);
    }

    std::printf("first_frame_ms=%.1f\nfirst_frame_cpu_s=%.3f\nfirst_frame_rss_mib=%.1f\n", firstFrame, cpu0,
                firstFramePeak);
    std::printf("seconds=%.2f\nframes=%zu\nfps=%.2f\n", counted, frames, double(frames) / counted);
    std::printf("interval_median_ms=%.1f\ninterval_p90_ms=%.1f\n", Percentile(intervals, 0.5),
                Percentile(intervals, 0.9));
    std::printf("cpu_s=%.3f\nserver_cpu_s=%.3f\n", cpu, serverCpu);
    std::printf("peak_rss_mib=%.1f\ngl_libraries=%s\n", peak, gl.c_str());
    std::printf("hidden_ms=%.1f\nexit_ms=%.1f\n", hidden, exited);
    std::printf("status=%d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    XCloseDisplay(watch.display);
    return 0;
}
