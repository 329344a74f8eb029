#!/usr/bin/env python3
"""Peak resident memory (KiB) and minor page faults of commands, as GNU time
reports them (%M, %R).

Each command runs --runs times with its output discarded; the JSON written to
--output maps each label to the command and every run's figures, so the report
can show the median and the spread. The fault count hardly varies from run to
run, which makes it the steadiest account of start-up work on a busy machine.

usage: measure_rss.py --runs N --output FILE --case LABEL COMMAND [--case LABEL COMMAND ...]
"""

import argparse
import json
import shlex
import statistics
import subprocess
import sys
import tempfile

GNU_TIME = "/usr/bin/time"


def peak_and_faults(command):
    with tempfile.NamedTemporaryFile(mode="r", suffix=".rss") as record:
        completed = subprocess.run(
            [GNU_TIME, "-f", "%M %R", "-o", record.name] + command,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            check=False,
        )
        if completed.returncode != 0:
            sys.exit(f"measure_rss: {shlex.join(command)} exited with {completed.returncode}")
        peak, faults = record.read().strip().splitlines()[-1].split()
        return int(peak), int(faults)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--output", required=True)
    parser.add_argument("--case", nargs=2, action="append", required=True, metavar=("LABEL", "COMMAND"))
    arguments = parser.parse_args()

    results = {}
    for label, command_text in arguments.case:
        command = shlex.split(command_text)
        runs = [peak_and_faults(command) for _ in range(arguments.runs)]
        peaks = [peak for peak, _ in runs]
        faults = [fault for _, fault in runs]
        results[label] = {
            "command": command_text,
            "peak_kib": peaks,
            "median_kib": statistics.median(peaks),
            "minor_faults": faults,
            "median_minor_faults": statistics.median(faults),
        }
        print(f"{label}: median {statistics.median(peaks):.0f} KiB, {statistics.median(faults):.0f} minor faults "
              f"over {len(runs)} runs", flush=True)

    with open(arguments.output, "w", encoding="utf-8") as output:
        json.dump(results, output, indent=2)


if __name__ == "__main__":
    main()
