#!/usr/bin/env python3
"""Renders docs/performance.md from the outputs of bench/run.sh: the Google
Benchmark JSON of the library benchmarks, the hyperfine JSON exports, the
peak-memory record and the machine record. Every figure stands next to the
baseline it is judged against, with the ratio and the goal.

usage: render_report.py --results DIR --notes FILE --output FILE
"""

import argparse
import json
import os
import statistics

import library_report
import render_devices
import render_harness
import render_realistic

TIME_UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(directory, name):
    path = os.path.join(directory, name)
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as source:
        return json.load(source)


# ---------------------------------------------------------------------------
# Reading the inputs.


def base_name(run_name):
    """The registered name, without the settings Google Benchmark appends."""
    parts = run_name.split("/")
    while len(parts) > 1 and (parts[-1] in ("real_time", "process_time") or parts[-1].startswith("min_time:")):
        parts.pop()
    return "/".join(parts)


class LibraryResults:
    """Google Benchmark results by run name: the median aggregate when the run
    was repeated, else the single run; and each run's coefficient of variation."""

    def __init__(self, document):
        self.rows = {}
        self.cv = {}
        for entry in document["benchmarks"] if document else []:
            name = base_name(entry.get("run_name", entry["name"]))
            aggregate = entry.get("aggregate_name")
            if entry.get("error_occurred"):
                self.rows[name] = {"error": entry.get("error_message", "error")}
            elif aggregate == "median" or (aggregate is None and name not in self.rows):
                self.rows[name] = entry
            elif aggregate == "cv":
                self.cv[name] = entry["real_time"]
        self.context = document.get("context", {}) if document else {}

    def has(self, name):
        return name in self.rows and "error" not in self.rows[name]

    def nanoseconds(self, name, clock="real_time"):
        entry = self.rows[name]
        return entry[clock] * TIME_UNITS[entry["time_unit"]]

    def bytes_per_second(self, name):
        return self.rows[name]["bytes_per_second"]


class CommandResults:
    """hyperfine results by command name (seconds)."""

    def __init__(self, document):
        self.rows = {entry["command"]: entry for entry in document["results"]} if document else {}

    def has(self, name):
        return name in self.rows

    def mean(self, name):
        return self.rows[name]["mean"]

    def stddev(self, name):
        return self.rows[name]["stddev"] or 0.0

    def median(self, name):
        return self.rows[name]["median"]

    def minimum(self, name):
        return self.rows[name]["min"]

    def cpu(self, name):
        return self.rows[name]["user"] + self.rows[name]["system"]


# ---------------------------------------------------------------------------
# Formatting.


def ratio_text(value):
    return f"{value:.2f}x"


def verdict(met):
    if met is None:
        return "not measured"
    return "**met**" if met else "**not met**"


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines)


def ms(seconds):
    return f"{seconds * 1e3:.2f} ms"


def us(seconds):
    return f"{seconds * 1e6:.1f} µs"




# ---------------------------------------------------------------------------
# Goal rows measured by hand (a program built against the installed package,
# a run too long for every `make bench`), appended to the generated ones;
# their sections are in the notes.
HAND_GOALS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "goals_by_hand.md")

# Sections. Each returns (markdown, goal rows); a goal row is
# (goal, figure, baseline, ratio, target, met).

# Each probe with what it adds and the probe it is priced against.
STARTUP_PROBES = [
    ("empty-static", "empty C program, fully static: the exec floor", None),
    ("empty", "empty, dynamic (libc.so only)", "empty-static"),
    ("libstdcxx", "C++ runtime linked dynamically (libstdc++.so, libgcc_s.so), not called", "empty"),
    ("libstdcxx-static-runtime", "C++ runtime linked statically (-static-libstdc++ -static-libgcc)", "empty"),
    ("iostream", "one line through std::cout, dynamic C++ runtime", "libstdcxx"),
    ("iostream-static-runtime", "one line through std::cout, static C++ runtime", "libstdcxx-static-runtime"),
    ("thread", "start and join one thread, dynamic C++ runtime", "libstdcxx"),
    ("tinfo-linked", "libtinfo.so linked, never called", "empty"),
    ("tinfo-lookup", "terminal lookup of TERM's colours (setupterm)", "tinfo-linked"),
    ("nettle-linked", "libnettle.so linked, never called", "empty"),
]


def faults_of(rss, label):
    entry = rss.get(label)
    return entry.get("median_minor_faults") if entry else None


def startup_section(startup, rss):
    if not startup.has("empty"):
        return "The start-up probes were not run.\n"
    rows = []
    for name, label, baseline in STARTUP_PROBES:
        if not startup.has(name):
            continue
        median = startup.median(name)
        faults = faults_of(rss, f"probe-{name}")
        row = [f"`{name}`: {label}", f"{us(startup.mean(name))} ± {us(startup.stddev(name))}", us(median),
               us(startup.minimum(name)), f"{faults:.0f}" if faults is not None else ""]
        if baseline and startup.has(baseline):
            base_faults = faults_of(rss, f"probe-{baseline}")
            row += [f"`{baseline}`", f"{(median - startup.median(baseline)) * 1e6:+.0f} µs",
                    f"{faults - base_faults:+.0f}" if faults is not None and base_faults is not None else ""]
        else:
            row += ["", "", ""]
        rows.append(row)
    return (
        "Wall time of processes that do nothing but one piece of start-up (hyperfine, no shell, output to "
        "/dev/null: mean ± standard deviation, median, minimum), and their minor page faults (GNU time, median "
        "of runs). Each piece is priced against "
        "the probe it adds to. On this virtual machine a page fault is expensive, so the fault count, which "
        "hardly varies between runs, explains most of the start-up time.\n\n"
        + table(["probe", "wall time", "median", "min", "minor faults", "priced against", "Δ median", "Δ faults"],
                rows) + "\n"
    )


def machine_section(machine, library, commands):
    if not machine:
        return "No machine record.\n"
    phases = ", ".join(f"{phase['phase']} {phase['load'][0]:.2f}" for phase in machine["phases"])
    cvs = [library.cv[name] for name in library.cv]
    relative_sd = [entry["stddev"] / entry["mean"] for results in commands for entry in results.rows.values()
                   if entry.get("stddev") and entry["mean"]]
    packages = ", ".join(f"{name} {version}" for name, version in machine["packages"].items())
    lines = [
        f"- Date: {machine['date']}",
        f"- CPU: {machine['cpu']}, {machine['logical_cpus']} logical CPUs "
        f"({', '.join(machine['cpu_flags']) or 'no SHA extensions'}); {machine['memory_gib']} GiB memory",
        f"- System: {machine['os']}, Linux {machine['kernel']}; {machine['compiler']}",
        f"- Packages: {packages}",
        f"- 1-minute load average at the start and after each phase: {phases}",
        f"- Measured processes ran at niceness {machine.get('niceness', 0)}",
    ]
    if cvs:
        lines.append(f"- Noise: coefficient of variation of the library benchmarks' repetitions: median "
                     f"{statistics.median(cvs) * 100:.1f}%, largest {max(cvs) * 100:.1f}%")
    if relative_sd:
        lines.append(f"- Noise: standard deviation of the hyperfine runs relative to their mean: median "
                     f"{statistics.median(relative_sd) * 100:.1f}%, largest {max(relative_sd) * 100:.1f}%")
    if library.context.get("library_build_type") == "debug":
        lines.append("- Google Benchmark reports Debian's libbenchmark as a debug build; that affects only its "
                     "own bookkeeping outside the timed loops.")
    return "\n".join(lines) + "\n"


def summary_table(goals):
    rows = [[goal, figure, baseline, ratio, target, verdict(met)] for goal, figure, baseline, ratio, target, met in goals]
    return table(["goal", "figure", "baseline", "ratio", "target", "verdict"], rows) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--results", required=True)
    parser.add_argument("--notes")
    parser.add_argument("--output", required=True)
    arguments = parser.parse_args()

    machine = load(arguments.results, "machine.json")
    library = LibraryResults(load(arguments.results, "library.json"))
    startup = CommandResults(load(arguments.results, "startup.json"))
    selfcheck = load(arguments.results, "selfcheck.json")
    many = load(arguments.results, "many_cases.json")
    rss = load(arguments.results, "rss.json") or {}
    realistic = load(arguments.results, "realistic.json")
    realistic_ctest = load(arguments.results, "realistic_ctest.json")
    devices = load(arguments.results, "devices.json")

    library_text, library_goals = library_report.sections(arguments.results)
    selfcheck_text, selfcheck_goals = render_harness.selfcheck_section(selfcheck)
    many_text, many_goals = render_harness.many_cases_section(many, rss)
    realistic_text, realistic_goals = render_realistic.section(realistic, realistic_ctest,
                                                               render_realistic.CASES)
    goals = library_goals + selfcheck_goals + many_goals + realistic_goals

    hand_rows = ""
    if os.path.exists(HAND_GOALS):
        with open(HAND_GOALS, encoding="utf-8") as source:
            hand_rows = "".join(line for line in source if line.startswith("| "))

    notes = ""
    if arguments.notes and os.path.exists(arguments.notes):
        with open(arguments.notes, encoding="utf-8") as source:
            notes = source.read().strip() + "\n"

    document = f"""# Performance

Generated by `make bench` (bench/run.sh, rendered by bench/report/render_report.py); edit the generator, not this
file. Every figure stands next to the floor or peer it is judged against, measured in the same run. The
sections after the tables (from bench/report/findings.md) explain the figures and what stands in the way of the goals
that are not met.

## Machine and noise

{machine_section(machine, library, [startup])}
## Goals

{summary_table(goals).rstrip(chr(10))}
{hand_rows}
## Library

{library_text}
## Harness and executable

### vorn-elf-check against a GoogleTest binary with the same five checks

{selfcheck_text}
### Start-up

{startup_section(startup, rss)}
### 10,000 trivial cases

{many_text}
### The realistic suite

{realistic_text}
### What each device of the reused workers buys

{render_devices.section(devices)}
{notes}"""
    with open(arguments.output, "w", encoding="utf-8") as output:
        output.write(document)


if __name__ == "__main__":
    main()
