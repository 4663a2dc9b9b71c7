#!/usr/bin/env python3
"""Start-up, shutdown and idle of the screen saver on the bundled data.

Runs the program full screen on a virtual display of 1920 x 1080 in a home
of its own, several times, and prints per run and as the best and median:
  start-up  exec to the frame loop: the log's title line, written just
            before the first frame (and the CPU used by then);
  idle      CPU of the running program over a few seconds, as a share of
            one core, and the thread that used most;
  SIGTERM   the signal to the end of the process, which must end with
            status 0 having saved its settings.

    bench/saver-timing.py [PROGRAM] [--runs N] [--idle SECONDS]

PROGRAM defaults to build/release/source/VelmorantScreensaver.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from virtual_display import start_display  # noqa: E402
ROOT = os.path.dirname(HERE)
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(stat_path):
    """User and system time of a process or thread, from /proc."""
    with open(stat_path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def thread_times(pid):
    times = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            times[tid] = (name, cpu_seconds(f"/proc/{pid}/task/{tid}/stat"))
        except OSError:
            pass
    return times


def find_log(home):
    for folder, _, files in os.walk(home):
        if folder.endswith("/log"):
            for name in files:
                if name.endswith(".log"):
                    return os.path.join(folder, name)
    return None


def title_written(home):
    log = find_log(home)
    if not log:
        return False
    with open(log, errors="replace") as f:
        return any(line.startswith("Velmorant ") for line in f)


def one_run(program, display, idle_seconds):
    home = tempfile.mkdtemp(prefix="saver-timing-")
    try:
        run = os.path.join(home, "run")
        os.mkdir(run, 0o700)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "share"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=run, DISPLAY=display)
        start = time.monotonic()
        process = subprocess.Popen([program, "/s"], cwd=os.path.join(ROOT, "data"), env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not title_written(home):
            if process.poll() is not None:
                sys.exit(f"the program ended during start-up with status {process.returncode}")
            if time.monotonic() - start > 60:
                process.kill()
                sys.exit("start-up took more than 60 s")
            time.sleep(0.002)
        startup = time.monotonic() - start
        startup_cpu = cpu_seconds(f"/proc/{process.pid}/stat")

        # Settle first: the first frames still load and build.
        time.sleep(1)
        before, threads_before = cpu_seconds(f"/proc/{process.pid}/stat"), thread_times(process.pid)
        time.sleep(idle_seconds)
        after, threads_after = cpu_seconds(f"/proc/{process.pid}/stat"), thread_times(process.pid)
        idle = (after - before) / idle_seconds
        busiest = max(threads_after.items(),
                      key=lambda item: item[1][1] - threads_before.get(item[0], (None, 0.0))[1])
        busiest_share = (busiest[1][1] - threads_before.get(busiest[0], (None, 0.0))[1]) / idle_seconds

        stop = time.monotonic()
        process.send_signal(signal.SIGTERM)
        status = process.wait()
        shutdown = time.monotonic() - stop
        if status != 0:
            sys.exit(f"the program ended with status {status} on SIGTERM")
        settings = os.path.join(home, "config", "vantorel", "user.reg")
        with open(settings) as f:
            if "shutdowncorrect=sz:boolean:true\n" not in f.read():
                sys.exit("the settings were not saved as a clean end")
        return startup, startup_cpu, idle, busiest[1][0], busiest_share, shutdown
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program", nargs="?", default=os.path.join(ROOT, "build/release/source/VelmorantScreensaver"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=3.0, help="seconds of idle measured per run")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        sys.exit(f"no program at {program}: build it first (make build)")

    xvfb, display = start_display()
    try:
        results = []
        for run in range(args.runs):
            r = one_run(program, display, args.idle)
            results.append(r)
            print(f"run {run + 1}: start-up {r[0] * 1000:6.0f} ms ({r[1] * 1000:.0f} ms CPU), "
                  f"idle {r[2] * 100:5.1f} % of a core (most: {r[3]} {r[4] * 100:.1f} %), "
                  f"SIGTERM to exit {r[5] * 1000:5.0f} ms")
    finally:
        xvfb.terminate()
        xvfb.wait()

    def summary(name, values, scale, unit):
        print(f"{name:<22} best {min(values) * scale:7.1f} {unit}   median {statistics.median(values) * scale:7.1f} {unit}")

    summary("start-up to the loop", [r[0] for r in results], 1000, "ms")
    summary("start-up CPU", [r[1] for r in results], 1000, "ms")
    summary("idle CPU", [r[2] for r in results], 100, "% ")
    summary("SIGTERM to exit", [r[5] for r in results], 1000, "ms")


if __name__ == "__main__":
    main()
