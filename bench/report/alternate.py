#!/usr/bin/env python3
"""Runs commands side by side in alternating rounds and records, for every run,
wall time, CPU time (user + system), minor page faults, context switches and
peak RSS, as the kernel accounts them to the command (wait4 in run-measured,
a small launcher that also keeps this script's own size out of the peak RSS).

On a shared machine a burst of load from elsewhere lasts seconds: running all
rounds of one command and then all rounds of the next would hand the whole
burst to one of them. Here each round runs every command once, and the order
rotates from round to round, so a burst lands on all of them alike and the
medians drop it.

usage: alternate.py --launcher RUN_MEASURED --rounds N --output FILE [--warmup N]
                    --case LABEL COMMAND [--case LABEL COMMAND ...]

The JSON written to FILE maps each label to its command, the figures of every
run and their medians.
"""

import argparse
import json
import shlex
import statistics
import subprocess
import sys

FIGURES = ("wall_s", "cpu_s", "minor_faults", "voluntary_switches", "involuntary_switches", "peak_kib")


def run_once(launcher, command):
    completed = subprocess.run([launcher] + command, stdout=subprocess.PIPE, text=True, check=False)
    if completed.returncode != 0:
        sys.exit(f"alternate: {shlex.join(command)} exited with {completed.returncode}")
    wall_ns, user_us, system_us, faults, voluntary, involuntary, peak = (int(field) for field in
                                                                         completed.stdout.split())
    return {
        "wall_s": wall_ns / 1e9,
        "cpu_s": (user_us + system_us) / 1e6,
        "minor_faults": faults,
        "voluntary_switches": voluntary,
        "involuntary_switches": involuntary,
        "peak_kib": peak,
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--rounds", type=int, required=True)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--output", required=True)
    parser.add_argument("--case", nargs=2, action="append", required=True, metavar=("LABEL", "COMMAND"))
    arguments = parser.parse_args()

    cases = [(label, shlex.split(text), text) for label, text in arguments.case]
    runs = {label: [] for label, _, _ in cases}
    for _ in range(arguments.warmup):
        for _, command, _ in cases:
            run_once(arguments.launcher, command)
    for round_index in range(arguments.rounds):
        shift = round_index % len(cases)
        for label, command, _ in cases[shift:] + cases[:shift]:
            runs[label].append(run_once(arguments.launcher, command))

    results = {}
    for label, _, text in cases:
        medians = {figure: statistics.median(run[figure] for run in runs[label]) for figure in FIGURES}
        results[label] = {"command": text, "runs": runs[label], "median": medians}
        print(f"{label}: median wall {medians['wall_s'] * 1e3:.2f} ms, CPU {medians['cpu_s'] * 1e3:.2f} ms, "
              f"{medians['minor_faults']:.0f} faults, {medians['peak_kib']:.0f} KiB", flush=True)
    with open(arguments.output, "w", encoding="utf-8") as output:
        json.dump(results, output, indent=1)


if __name__ == "__main__":
    main()
