"""Helpers for bench/workloads/*: pinned runs, repetitions, Google Benchmark results, output.

A workload prints one JSON document on standard output (bench/README.md describes it); these
helpers read the driver's environment (GV_BUILD_DIR, GV_SOURCE_DIR, GV_REPS, GV_CPUS, GV_QUICK,
GV_SECONDS, GV_WINDOW_DISPLAY) so every workload runs its programs the same way.
"""
import json
import os
import statistics
import subprocess
import sys
from pathlib import Path

BUILD = Path(os.environ.get("GV_BUILD_DIR", "build"))
SOURCE = Path(os.environ.get("GV_SOURCE_DIR", "."))
REPS = int(os.environ.get("GV_REPS", "3"))
CPUS = os.environ.get("GV_CPUS", "")
QUICK = os.environ.get("GV_QUICK", "0") == "1"
WINDOW_DISPLAY = os.environ.get("GV_WINDOW_DISPLAY")


def seconds(full, quick):
    """Seconds one program measures for one sample: GV_SECONDS when the driver sets it (its
    --seconds), else `quick` in a quick run and `full` in a full one."""
    given = os.environ.get("GV_SECONDS")
    if given:
        return float(given)
    return quick if QUICK else full


def log(msg):
    print(f"  {msg}", file=sys.stderr, flush=True)


def env_for(path):
    """Environment of a program drawing on `path`: "offscreen" or "window" (the Xvfb display)."""
    env = {k: v for k, v in os.environ.items() if k not in ("SDL_VIDEODRIVER", "DISPLAY")}
    env["SDL_AUDIODRIVER"] = "dummy"
    if path == "window":
        if not WINDOW_DISPLAY:
            raise RuntimeError("no display for the window path")
        env["DISPLAY"] = WINDOW_DISPLAY
    else:
        env["SDL_VIDEODRIVER"] = "offscreen"
    return env


def run(cmd, env=None, timeout=600):
    """Runs `cmd` pinned to the compared cores; returns its standard output."""
    full = (["taskset", "-c", CPUS] if CPUS else []) + [str(c) for c in cmd]
    r = subprocess.run(full, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError(f"{' '.join(full)} failed ({r.returncode}): {r.stderr[-2000:]}")
    return r.stdout


def last_json_line(text):
    for line in reversed(text.strip().splitlines()):
        line = line.strip()
        if line.startswith("{"):
            return json.loads(line)
    raise RuntimeError("no JSON result in: " + text[-500:])


def gbench(filter_regex, min_time, env=None):
    """Runs gv_bench's benchmarks matching `filter_regex`; returns {name: benchmark record}."""
    out = run([BUILD / "gv_bench", f"--benchmark_filter={filter_regex}", "--benchmark_format=json",
               f"--benchmark_min_time={min_time}"], env=env)
    doc = json.loads(out)
    return {b["name"]: b for b in doc["benchmarks"]}


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def emit(doc):
    json.dump(doc, sys.stdout, indent=1, ensure_ascii=False)
    sys.stdout.write("\n")
