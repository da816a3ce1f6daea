"""Helpers for bench/workloads/*: pinned runs, repetitions, Google Benchmark results, output.

A workload prints one JSON document on standard output (bench/README.md describes it); these
helpers read the driver's environment (GV_BUILD_DIR, GV_SOURCE_DIR, GV_REPS, GV_CPUS,
GV_CORE_SETS, GV_QUICK, GV_SECONDS, GV_WINDOW_DISPLAY) so every workload runs its programs the
same way: pinned to the same cores, one sample rule for every drawing program, and the peak
resident memory of every run measured from outside the program.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

BUILD = Path(os.environ.get("GV_BUILD_DIR", "build"))
SOURCE = Path(os.environ.get("GV_SOURCE_DIR", "."))
REPS = int(os.environ.get("GV_REPS", "3"))
CPUS = os.environ.get("GV_CPUS", "")
QUICK = os.environ.get("GV_QUICK", "0") == "1"
WINDOW_DISPLAY = os.environ.get("GV_WINDOW_DISPLAY")


def core_sets():
    """The core sets the drawing workloads are measured on: [(label, cpus)], from GV_CORE_SETS
    ("label=cpus;label=cpus"); the first is GV_CPUS, the set every other workload runs on."""
    sets = []
    for part in os.environ.get("GV_CORE_SETS", "").split(";"):
        if "=" in part:
            label, cpus = part.split("=", 1)
            sets.append((label, cpus))
    return sets or [(f"cores {CPUS}" if CPUS else "all cores", CPUS)]


def seconds(full, quick):
    """Seconds one program measures for one sample: GV_SECONDS when the driver sets it (its
    --seconds), else `quick` in a quick run and `full` in a full one."""
    given = os.environ.get("GV_SECONDS")
    if given:
        return float(given)
    return quick if QUICK else full


# Every drawing program (gv_bench's frame benchmarks, the bare SDL2 and the LÖVE bunnymark) takes
# its sample by one rule (bench/frame_sample.hpp): frames until at least MIN_FRAMES are drawn and
# MIN_SECONDS have passed, or MAX_SECONDS have, then a read-back before the clock stops.
MIN_SECONDS = seconds(1, 0.3)
MIN_FRAMES = 5 if QUICK else 30
MAX_SECONDS = max(MIN_SECONDS, 1 if QUICK else 5)
SAMPLE = f"{MIN_SECONDS:g},{MIN_FRAMES},{MAX_SECONDS:g}"
SAMPLE_TEXT = (f"at least {MIN_FRAMES} frames and {MIN_SECONDS:g} s have passed, or {MAX_SECONDS:g} s have")


def log(msg):
    print(f"  {msg}", file=sys.stderr, flush=True)


def env_for(path):
    """Environment of a program drawing on `path`: "offscreen" or "window" (the Xvfb display)."""
    env = {k: v for k, v in os.environ.items() if k not in ("SDL_VIDEODRIVER", "DISPLAY")}
    env["SDL_AUDIODRIVER"] = "dummy"
    env["GV_SAMPLE"] = SAMPLE
    if path == "window":
        if not WINDOW_DISPLAY:
            raise RuntimeError("no display for the window path")
        env["DISPLAY"] = WINDOW_DISPLAY
    else:
        env["SDL_VIDEODRIVER"] = "offscreen"
    return env


class Run:
    """What one program's run gave: its standard output and its peak resident memory (MB)."""

    def __init__(self, out, peak_rss_mb):
        self.out = out
        self.peak_rss_mb = peak_rss_mb


def run_measured(cmd, env=None, timeout=600, cpus=None):
    """Runs `cmd` pinned to `cpus` (default: the compared cores); returns a Run. The peak RSS is
    the kernel's count for the process (taskset execs the program, so it is the program's own),
    read with wait4 when it ends."""
    cpus = CPUS if cpus is None else cpus
    full = (["taskset", "-c", cpus] if cpus else []) + [str(c) for c in cmd]
    with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
        p = subprocess.Popen(full, env=env, stdout=out, stderr=err, text=True)
        deadline = time.monotonic() + timeout
        while True:
            pid, status, usage = os.wait4(p.pid, os.WNOHANG)
            if pid == p.pid:
                break
            if time.monotonic() > deadline:
                p.kill()
                os.wait4(p.pid, 0)
                p.returncode = -9
                raise RuntimeError(f"{' '.join(full)} took longer than {timeout} s")
            time.sleep(0.01)
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        text, errors = out.read(), err.read()
    if p.returncode != 0:
        raise RuntimeError(f"{' '.join(full)} failed ({p.returncode}): {errors[-2000:]}")
    return Run(text, usage.ru_maxrss / 1024.0)  # KB -> MB


def run(cmd, env=None, timeout=600, cpus=None):
    """Runs `cmd` pinned to the compared cores; returns its standard output."""
    return run_measured(cmd, env, timeout, cpus).out


def last_json_line(text):
    for line in reversed(text.strip().splitlines()):
        line = line.strip()
        if line.startswith("{"):
            return json.loads(line)
    raise RuntimeError("no JSON result in: " + text[-500:])


def gbench(filter_regex, min_time, env=None, cpus=None):
    """Runs gv_bench's benchmarks matching `filter_regex`; returns {name: benchmark record}, each
    record with the process's peak RSS in MB as "peak_rss_mb" (one process per call)."""
    r = run_measured([BUILD / "gv_bench", f"--benchmark_filter={filter_regex}", "--benchmark_format=json",
                      f"--benchmark_min_time={min_time}"], env=env, cpus=cpus)
    doc = json.loads(r.out)
    recs = {b["name"]: b for b in doc["benchmarks"]}
    for rec in recs.values():
        rec["peak_rss_mb"] = r.peak_rss_mb
    return recs


def gbench_one(name, min_time=0.01, env=None, cpus=None):
    """The record of the one benchmark `name` (its full name); raises when it failed."""
    rec = gbench(f"^{name}$", min_time, env, cpus)[name]
    if rec.get("error_occurred"):
        raise RuntimeError(f"{name}: {rec.get('error_message')}")
    return rec


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def row(case, project_reps, peer_reps, **extra):
    """A table row from the figures of each repetition (project and peer of one repetition ran
    side by side): the medians, and every repetition's figures for the driver's spread."""
    return {"case": case, "project": median(project_reps), "peer": median(peer_reps),
            "project_reps": list(project_reps), "peer_reps": list(peer_reps), **extra}


def emit(doc):
    json.dump(doc, sys.stdout, indent=1, ensure_ascii=False)
    sys.stdout.write("\n")
