#!/usr/bin/env python3
"""How the screen saver ends when its X display goes, or a stop comes early.

Each repetition runs the program on an Xvfb of its own, in a home of its
own, and ends the X server at one of these moments:
  start-up  a random moment between the program's start and its frame loop
            (the log's title line);
  running   a second into the frames;
  shutdown  right after SIGTERM, while the program saves and cleans up;
  preview   "/p" inside the root window, a second into the frames;
or sends SIGTERM instead:
  stop      at a random moment of start-up, once the program's handlers are
            in place (/proc shows the signal caught).
Per moment it prints how the program ended (status, or the signal that
killed it, or "hang" when it was still there 5 s on), the time from the
server's end (or the signal) to the program's, and whether the settings were
saved as a clean end (when start-up had loaded them).

    bench/saver-endings.py [PROGRAM] [--runs N] [--size WxH] [--moments start-up,stop]

PROGRAM defaults to build/release/source/VelmorantScreensaver.
"""

import argparse
import os
import random
import select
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
MOMENTS = ("start-up", "running", "shutdown", "preview", "stop")


def log_text(home):
    for folder, _, files in os.walk(home):
        for name in files:
            if folder.endswith("/log") and name.endswith(".log"):
                with open(os.path.join(folder, name), errors="replace") as f:
                    return f.read()
    return ""


def settings(home):
    try:
        with open(os.path.join(home, "config", "vantorel", "user.reg")) as f:
            return f.read()
    except OSError:
        return None


def wait_for(process, limit):
    # Popen.wait with a time limit polls, up to 50 ms apart, which would be
    # timed as the program's; the process's own descriptor says at once.
    try:
        with os.fdopen(os.pidfd_open(process.pid), "rb", buffering=0) as pidfd:
            if not select.select([pidfd], [], [], limit)[0]:
                return None
    except OSError:
        pass
    try:
        return process.wait(limit)
    except subprocess.TimeoutExpired:
        return None


def catches_sigterm(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return (int(line.split()[1], 16) >> (signal.SIGTERM - 1)) & 1
    except OSError:
        pass
    return False


def one_run(program, moment, size, startup_limit):
    home = tempfile.mkdtemp(prefix="saver-loss-")
    xvfb, display = start_display(size)
    process = None
    try:
        os.mkdir(os.path.join(home, "run"), 0o700)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "share"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=os.path.join(home, "run"),
                   DISPLAY=display, SDL_AUDIODRIVER="dummy")
        if moment == "preview":
            root = subprocess.run(["xwininfo", "-root"], env=env, capture_output=True, text=True).stdout
            window = root.split("Window id: ")[1].split()[0]
            arguments = [program, "/p", window]
        else:
            arguments = [program, "/s"]
        output = open(os.path.join(home, "output"), "w")
        start = time.monotonic()
        process = subprocess.Popen(arguments, env=env, stdout=output, stderr=subprocess.STDOUT)
        if moment == "stop":
            while not catches_sigterm(process.pid) and process.poll() is None:
                time.sleep(0.0005)
            time.sleep(random.uniform(0.0, startup_limit))
            loaded = settings(home) is not None
            process.send_signal(signal.SIGTERM)
            stopped = time.monotonic()
            status = wait_for(process, 5)
            took = time.monotonic() - stopped
            if status is None:
                return "hang", None, None
            text = settings(home)
            saved = None if not loaded else text is not None and "shutdowncorrect=sz:boolean:true\n" in text
            ended = f"status {status}" if status >= 0 else f"killed by {signal.Signals(-status).name}"
            return ended, took, saved
        if moment == "start-up":
            time.sleep(random.uniform(0.0, startup_limit))
        else:
            while "\nVelmorant " not in log_text(home):
                if process.poll() is not None or time.monotonic() - start > 60:
                    return "no start", None, None
                time.sleep(0.01)
            if moment == "shutdown":
                process.send_signal(signal.SIGTERM)
                time.sleep(random.uniform(0.0, 0.05))
            else:
                time.sleep(1)
        loaded = settings(home) is not None
        # Timed from the signal that ends the server: the server closes its
        # connections on the way out, and may be gone later than the program.
        xvfb.terminate()
        killed = time.monotonic()
        status = wait_for(process, 5)
        took = time.monotonic() - killed
        if status is None:
            process.kill()
            process.wait()
            return "hang", None, None
        ended = f"status {status}" if status >= 0 else f"killed by {signal.Signals(-status).name}"
        text = settings(home)
        saved = None if not loaded else text is not None and "shutdowncorrect=sz:boolean:true\n" in text
        return ended, took, saved
    finally:
        if process and process.poll() is None:
            process.kill()
            process.wait()
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program", nargs="?", default=os.path.join(ROOT, "build/release/source/VelmorantScreensaver"))
    parser.add_argument("--runs", type=int, default=20, help="repetitions of each moment")
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--startup", type=float, default=1.5, help="latest start-up moment, in seconds")
    parser.add_argument("--moments", default=",".join(MOMENTS), help="which of them, comma-separated")
    args = parser.parse_args()
    moments = [m for m in args.moments.split(",") if m]
    for moment in moments:
        if moment not in MOMENTS:
            sys.exit(f"no moment {moment!r}: one of {', '.join(MOMENTS)}")
    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        sys.exit(f"no program at {program}: build it first (make build)")

    results = {moment: [] for moment in moments}
    for run in range(args.runs):
        for moment in moments:
            ended, took, saved = one_run(program, moment, args.size, args.startup)
            results[moment].append((ended, took, saved))
            shown = f"{took * 1000:5.0f} ms" if took is not None else "    -   "
            saved_text = {None: "-", True: "saved", False: "NOT SAVED"}[saved]
            print(f"run {run + 1:2} {moment:<9} {ended:<22} {shown}  {saved_text}", flush=True)

    bad = 0
    for moment in moments:
        rows = results[moment]
        times = [took for _, took, _ in rows if took is not None]
        endings = {}
        for ended, _, _ in rows:
            endings[ended] = endings.get(ended, 0) + 1
        saved = sum(1 for _, _, s in rows if s)
        loaded = sum(1 for _, _, s in rows if s is not None)
        limit = 0.2 if moment == "stop" else 1.0
        over = sum(1 for t in times if t > limit)
        bad += sum(n for e, n in endings.items() if e != "status 0") + over + loaded - saved
        timing = (f"to exit min {min(times) * 1000:.0f} / median {statistics.median(times) * 1000:.0f} / "
                  f"max {max(times) * 1000:.0f} ms, {over} over {limit * 1000:.0f} ms" if times else "no times")
        print(f"{moment:<9} {', '.join(f'{n} x {e}' for e, n in sorted(endings.items()))}; {timing}; "
              f"saved {saved} of {loaded} that had loaded the settings")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
