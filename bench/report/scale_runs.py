#!/usr/bin/env python3
"""Runs the harness at scale and records time and peak memory as JSON.

The runs use the scale fixture of a test build (tests/scale-fixture):
- many registered cases (up to 100,000): peak memory against the count, and
  whether threads or descriptors outlive the run;
- one case printing up to 512 MiB while captured, passing (the report holds
  the output back) and failing (the report shows it), beside the floor: the
  same printing with capture off into /dev/null;
- 1,000 sleeping cases on 1,000 threads, and the same with the user's threads
  limited so that the system refuses most of them.

Sizes alternate within each round and each figure is the median of the
rounds, since the machine is shared. fuzz/report.py renders the JSON into
docs/reliability.md. The black-box test tests/blackbox/scale_test.cpp runs
scaled-down versions of the same runs in CI.

usage: bench/report/scale_runs.py [--build DIR] [--rounds N] [--output FILE] [--quick]
"""

import argparse
import json
import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
GNU_TIME = "/usr/bin/time"
FIGURES = re.compile(
    r"scale: cases=(\d+) peak_running=(\d+) fallback=(\d+) thread_growth=(-?\d+) fd_growth=(-?\d+)"
)


def run(fixture: pathlib.Path, env: dict, args: list) -> dict:
    """One run: wall and CPU time, peak RSS (KiB, from GNU time: a child of this
    process would inherit the interpreter's peak), status and the fixture's
    figures."""
    environment = {k: v for k, v in os.environ.items() if not k.startswith(("SCALE_", "VORN_CHECK_"))}
    environment.update(env)
    with open(os.devnull, "wb") as sink, tempfile.TemporaryFile() as err, tempfile.NamedTemporaryFile("r") as rss:
        start = time.monotonic()
        completed = subprocess.run([GNU_TIME, "-f", "%M %U %S", "-o", rss.name, str(fixture)] + args, env=environment,
                                   stdout=sink, stderr=err, check=False)
        seconds = time.monotonic() - start
        err.seek(0)
        text = err.read().decode(errors="replace")
        peak, user, system = rss.read().strip().splitlines()[-1].split()
    # CPU time as well as wall time: on a shared machine the wall time mostly
    # measures the other users.
    result = {"seconds": seconds, "cpu_seconds": float(user) + float(system), "peak_kib": int(peak),
              "status": completed.returncode}
    match = FIGURES.search(text)
    if match:
        keys = ("cases", "peak_running", "fallback", "thread_growth", "fd_growth")
        result.update(zip(keys, map(int, match.groups())))
    return result


def medians(runs: list) -> dict:
    merged = {}
    for key in runs[0]:
        values = [r[key] for r in runs if key in r]
        merged[key] = statistics.median(values) if key in ("seconds", "cpu_seconds", "peak_kib") else max(values, key=abs)
    merged["rounds"] = len(runs)
    return merged


def measure(fixture: pathlib.Path, plans: dict, rounds: int) -> dict:
    """Runs every plan once per round, in turn, and keeps the medians."""
    collected = {label: [] for label in plans}
    for round_number in range(rounds):
        for label, (env, args) in plans.items():
            collected[label].append(run(fixture, env, args))
            print(f"round {round_number + 1}: {label}: {collected[label][-1]}", flush=True)
    return {label: medians(runs) for label, runs in collected.items()}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--output", type=pathlib.Path, default=None)
    parser.add_argument("--quick", action="store_true", help="small sizes only, to try the script")
    args = parser.parse_args()
    fixture = args.build / "tests" / "scale-fixture"
    if not fixture.exists():
        sys.exit(f"scale_runs: {fixture} is not built (cmake --build {args.build} --target scale-fixture)")
    output = args.output or args.build / "scale-figures.json"

    counts = [1000, 10000] if args.quick else [1000, 10000, 50000, 100000]
    sizes = [8, 16] if args.quick else [64, 128, 256, 384, 512]

    many = measure(fixture, {n: ({"SCALE_CASES": str(n)}, ["-q"]) for n in counts}, args.rounds)
    printing = {}
    for mib in sizes:
        plans = {
            "passing": ({"SCALE_PRINT_MIB": str(mib)}, []),
            "failing": ({"SCALE_PRINT_MIB": str(mib), "SCALE_PRINT_FAILS": "1"}, []),
            "floor": ({"SCALE_PRINT_MIB": str(mib)}, ["--nocapture"]),
        }
        printing[mib] = measure(fixture, plans, args.rounds)
    threads = measure(
        fixture,
        {
            "1000 threads": ({"SCALE_CASES": "1000", "SCALE_SLEEP_MS": "50"}, ["--test-threads=1000", "-q"]),
            "1000 threads, 16 allowed": (
                {"SCALE_CASES": "1000", "SCALE_SLEEP_MS": "50", "SCALE_NPROC": "16"},
                ["--test-threads=1000", "-q"],
            ),
        },
        args.rounds,
    )
    figures = {
        "written": time.time(),
        "machine": {"cpus": os.cpu_count(), "load": os.getloadavg()},
        "many_cases": many,
        "printing": printing,
        "threads": threads,
    }
    output.write_text(json.dumps(figures, indent=1) + "\n")
    print(f"wrote {output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
