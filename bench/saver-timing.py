#!/usr/bin/env python3
"""Start-up, memory and the end of the screen saver, as a user sees them.

Runs the program full screen on the bundled data, on a fresh 1920 x 1080
Xvfb in a home of its own, watched by saver-watch, several times; with
--reference, a second program runs in turn with it, so that the two meet the
same load. Each run starts the program twice and ends it once with a key
(through XTEST) and once with SIGTERM. Per run, and as the median per program:
  first frame   exec to the first full-screen frame on the screen, and the
                CPU used by then;
  peak RSS      the process's peak resident memory after a few seconds;
  GL            OpenGL libraries in the process (none for the Direct3D
                renderer);
  key           the key to the window off the screen, and to the end;
  SIGTERM       the signal to the window off the screen, and to the end,
                which must come with status 0 and the settings saved.
--load N keeps N busy processes running beside it, for a loaded machine.
--paint fills the screen once before each start, as a desktop would have: on
a fresh Xvfb the first drawing also pays for the frame buffer's pages.

    bench/saver-timing.py [PROGRAM] [--reference PROGRAM] [--runs N] [--load N] [--paint]

PROGRAM defaults to build/release/source/VelmorantScreensaver; saver-watch is
looked for beside the benchmarks (build/release/bench) or where SAVER_WATCH
names it.
"""

import argparse
import multiprocessing
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from virtual_display import start_display  # noqa: E402
ROOT = os.path.dirname(HERE)


def watched(watch, program, end, seconds, paint):
    """One start of the program under saver-watch: its name=value lines."""
    xvfb, display = start_display()
    home = tempfile.mkdtemp(prefix="saver-timing-")
    try:
        run = os.path.join(home, "run")
        os.mkdir(run, 0o700)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "share"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=run, DISPLAY=display)
        out = subprocess.run([watch, "--seconds", str(seconds), "--server", str(xvfb.pid), "--end", end]
                             + (["--paint"] if paint else []) + ["--", program, "/s"],
                             env=env, capture_output=True, text=True)
        if out.returncode != 0:
            sys.exit(f"saver-watch failed on {program}: {out.stderr}")
        values = dict(line.split("=", 1) for line in out.stdout.splitlines() if "=" in line)
        settings = os.path.join(home, "config", "vantorel", "user.reg")
        saved = os.path.exists(settings) and "shutdowncorrect=sz:boolean:true\n" in open(settings).read()
        values["saved"] = "yes" if saved else "no"
        return values
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)


def label(program):
    """The program's folder and name, enough to tell two apart."""
    return os.path.join(os.path.basename(os.path.dirname(program)), os.path.basename(program))


def column(program):
    """A short heading: the folder the program lies in."""
    return os.path.basename(os.path.dirname(program))[-15:]


def busy():
    while True:
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program", nargs="?", default=os.path.join(ROOT, "build/release/source/VelmorantScreensaver"))
    parser.add_argument("--reference", help="a second program, run in turn with the first")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--load", type=int, default=0, help="busy processes kept running beside it")
    parser.add_argument("--seconds", type=float, default=3.0, help="of frames before the end")
    parser.add_argument("--paint", action="store_true", help="fill the screen once before each start")
    args = parser.parse_args()
    programs = [os.path.abspath(args.program)] + ([os.path.abspath(args.reference)] if args.reference else [])
    for program in programs:
        if not os.access(program, os.X_OK):
            sys.exit(f"no program at {program}: build it first (make bench)")
    watch = os.environ.get("SAVER_WATCH") or os.path.join(os.path.dirname(programs[0]), "..", "bench", "saver-watch")
    if not os.access(watch, os.X_OK):
        sys.exit(f"no saver-watch at {watch}: make bench builds it")

    load = [multiprocessing.Process(target=busy, daemon=True) for _ in range(args.load)]
    for process in load:
        process.start()
    results = {program: [] for program in programs}
    try:
        for run in range(args.runs):
            for program in programs:
                key = watched(watch, program, "key", args.seconds, args.paint)
                term = watched(watch, program, "term", args.seconds, args.paint)
                results[program].append((key, term))
                if term["status"] != "0" or term["saved"] != "yes":
                    print(f"  {program}: SIGTERM gave status {term['status']}, settings saved: {term['saved']}")
                print(f"run {run + 1} {label(program)}: "
                      f"first frame {key['first_frame_ms']:>7} / {term['first_frame_ms']:>7} ms, "
                      f"peak RSS {term['peak_rss_mib']} MiB, GL {term['gl_libraries']}, "
                      f"key: hidden {key['hidden_ms']} ms, exit {key['exit_ms']} ms; "
                      f"SIGTERM: hidden {term['hidden_ms']} ms, exit {term['exit_ms']} ms, saved {term['saved']}")
    finally:
        for process in load:
            process.terminate()

    def median(program, pick):
        return statistics.median(float(v) for run in results[program] for v in pick(run))

    print(f"Medians of {args.runs} runs (two starts each), load average {os.getloadavg()[0]:.1f}"
          f"{f', with {args.load} busy processes' if args.load else ''}"
          f"{', the screen painted first' if args.paint else ', on a fresh screen'}:")
    rows = [
        ("exec to first frame, ms", lambda r: (r[0]["first_frame_ms"], r[1]["first_frame_ms"])),
        ("CPU by the first frame, s", lambda r: (r[0]["first_frame_cpu_s"], r[1]["first_frame_cpu_s"])),
        ("peak RSS, MiB", lambda r: (r[1]["peak_rss_mib"],)),
        ("key to window gone, ms", lambda r: (r[0]["hidden_ms"],)),
        ("key to exit, ms", lambda r: (r[0]["exit_ms"],)),
        ("SIGTERM to window gone, ms", lambda r: (r[1]["hidden_ms"],)),
        ("SIGTERM to exit, ms", lambda r: (r[1]["exit_ms"],)),
    ]
    print(f"  {'':<28}" + "".join(f"{column(p):>16}" for p in programs))
    for name, pick in rows:
        print(f"  {name:<28}" + "".join(f"{median(p, pick):>16.1f}" for p in programs))


if __name__ == "__main__":
    main()
