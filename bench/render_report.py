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

import render_harness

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


def gib_per_s(bytes_per_second):
    return f"{bytes_per_second / (1 << 30):.2f} GiB/s"


# ---------------------------------------------------------------------------
# Sections. Each returns (markdown, goal rows); a goal row is
# (goal, figure, baseline, ratio, target, met).

RELOCATION_TYPES = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17]
RELOCATION_ERRORS = [
    ("error:value_out_of_range", "value out of range (type 7, 0x100000)"),
    ("error:offset_out_of_bounds", "field past the image (type 4)"),
    ("error:unknown_type", "unknown type (12)"),
]
RELOCATION_GOAL = 2.0


def relocation_section(library, library_lto):
    floor_name = "relocation_floor/rmw_word"
    if not library.has(floor_name):
        return "Relocation benchmarks were not run.\n", []
    floor = library.nanoseconds(floor_name, "cpu_time")
    call_floor = library.nanoseconds("relocation_floor/rmw_word_call", "cpu_time")
    rows = [
        ["floor: read-modify-write of one word, inline", f"{floor:.2f}", "1.00x", "", "", ""],
        ["floor: the same behind an out-of-line call", f"{call_floor:.2f}", ratio_text(call_floor / floor), "", "", ""],
    ]
    worst_success = None
    worst_error = None
    labelled = [(f"type:{number}", f"type {number}") for number in RELOCATION_TYPES] + RELOCATION_ERRORS
    for key, label in labelled:
        name = f"apply_relocation/{key}"
        if not library.has(name):
            rows.append([label, "failed", "", "", "", ""])
            continue
        value = library.nanoseconds(name, "cpu_time")
        ratio = value / floor
        met = ratio <= RELOCATION_GOAL
        lto = ""
        if library_lto.has(name) and library_lto.has(floor_name):
            lto_value = library_lto.nanoseconds(name, "cpu_time")
            lto = f"{lto_value:.2f} ({ratio_text(lto_value / library_lto.nanoseconds(floor_name, 'cpu_time'))})"
        rows.append([label, f"{value:.2f}", ratio_text(ratio), ratio_text(value / call_floor), lto, verdict(met)])
        slot = (ratio, label, value)
        if key.startswith("type:"):
            worst_success = max(worst_success or slot, slot)
        else:
            worst_error = max(worst_error or slot, slot)

    text = (
        "CPU time per call (median of the repetitions), inputs hidden from the optimiser as if read from a "
        "relocation table; 64-byte image, field at offset 8, image base 0x4C000. The LTO column is the same "
        "benchmark with the library compiled into it under link-time optimisation (vorn_elf_bench_lto), "
        "with its ratio to that build's own floor.\n\n"
        + table(["input", "ns per call", "vs floor", "vs call floor", "with LTO", f"goal ≤ {RELOCATION_GOAL:.0f}x floor"],
                rows)
        + "\n"
    )
    goals = []
    if worst_success:
        goals.append(("apply_relocation, slowest defined type", f"{worst_success[2]:.2f} ns ({worst_success[1]})",
                      f"{floor:.2f} ns floor", ratio_text(worst_success[0]), f"≤ {RELOCATION_GOAL:.0f}x",
                      worst_success[0] <= RELOCATION_GOAL))
    if worst_error:
        goals.append(("apply_relocation, slowest error path", f"{worst_error[2]:.2f} ns ({worst_error[1]})",
                      f"{floor:.2f} ns floor", ratio_text(worst_error[0]), "as cheap as a success (≤ 2x)",
                      worst_error[0] <= RELOCATION_GOAL))
    return text, goals


LARGE_ROWS = [
    ("hash_local_source/large_file", "hash_local_source (read whole file into new memory, scan, hash)"),
    ("sha256_floor/library_read_fresh", "read whole file into new memory (4 KiB pages) + library SHA-256, no scan"),
    ("sha256_floor/library_read_fresh_huge_pages",
     "read whole file into new memory (huge pages) + library SHA-256, no scan"),
    ("sha256_floor/library_read_reused", "read into a reused buffer + library SHA-256, no scan"),
    ("sha256_floor/openssl_read_reused", "read into a reused buffer + OpenSSL EVP SHA-256, no scan"),
    ("sha256_floor/library_in_memory", "library SHA-256 (Nettle), bytes in memory"),
    ("sha256_floor/openssl_in_memory", "OpenSSL EVP SHA-256, bytes in memory"),
]
LARGE_GOAL = 0.85


def large_source_section(library):
    baseline_name = "sha256_floor/openssl_in_memory"
    if not library.has(baseline_name):
        return "The large-file benchmarks were not run.\n", []
    baseline = library.bytes_per_second(baseline_name)
    rows = []
    for name, label in LARGE_ROWS:
        if not library.has(name):
            rows.append([label, "failed", "", ""])
            continue
        rate = library.bytes_per_second(name)
        rows.append([label, gib_per_s(rate), f"{library.nanoseconds(name) / 1e6:.1f} ms", ratio_text(rate / baseline)])
    text = (
        "One 256 MiB assembly-like source (a missing quoted include every 500 lines), warm in the page cache; "
        "wall time per pass, median of the repetitions.\n\n"
        + table(["what", "throughput", "per pass", "vs OpenSSL in memory"], rows)
        + "\n"
    )
    goals = []
    if library.has("hash_local_source/large_file"):
        rate = library.bytes_per_second("hash_local_source/large_file")
        goals.append(("hash_local_source, one 256 MiB file", gib_per_s(rate), f"{gib_per_s(baseline)} OpenSSL",
                      ratio_text(rate / baseline), f"≥ {LARGE_GOAL}x", rate / baseline >= LARGE_GOAL))
    return text, goals


SMALL_GOAL = 1.5


def small_files_section(library):
    rows = []
    goals = []
    for shape, label in (("fan_out_10000", "fan-out: one source including 10,000 files"),
                         ("chain_10000", "chain: 10,000 files, each including the next")):
        ours_name = f"hash_local_source/{shape}"
        floor_name = f"open_read_hash_floor/{shape}"
        if not (library.has(ours_name) and library.has(floor_name)):
            rows.append([label, "failed", "", "", ""])
            continue
        files = library.rows[ours_name].get("files", 10001)
        ours = library.nanoseconds(ours_name) / files
        floor = library.nanoseconds(floor_name) / files
        ratio = ours / floor
        rows.append([label, f"{ours / 1e3:.2f} µs", f"{floor / 1e3:.2f} µs", ratio_text(ratio),
                     verdict(ratio <= SMALL_GOAL)])
        goals.append((f"hash_local_source, {label.split(':')[0]} of 10,000 files", f"{ours / 1e3:.2f} µs per file",
                      f"{floor / 1e3:.2f} µs per file", ratio_text(ratio), f"≤ {SMALL_GOAL}x", ratio <= SMALL_GOAL))
    text = (
        "10,001 files of 1 to 4 KiB (each with one quoted include of a file that does not exist), warm cache; "
        "wall time per file, median of the repetitions. The floor opens, reads and hashes the same files in a "
        "loop, with the library's SHA-256.\n\n"
        + table(["tree", "hash_local_source", "floor", "ratio", f"goal ≤ {SMALL_GOAL}x"], rows)
        + "\n"
    )
    return text, goals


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

    relocation_text, relocation_goals = relocation_section(library, LibraryResults(load(arguments.results,
                                                                                       "library_lto.json")))
    large_text, large_goals = large_source_section(library)
    small_text, small_goals = small_files_section(library)
    selfcheck_text, selfcheck_goals = render_harness.selfcheck_section(selfcheck)
    many_text, many_goals = render_harness.many_cases_section(many, rss)
    goals = relocation_goals + large_goals + small_goals + selfcheck_goals + many_goals

    notes = ""
    if arguments.notes and os.path.exists(arguments.notes):
        with open(arguments.notes, encoding="utf-8") as source:
            notes = source.read().strip() + "\n"

    document = f"""# Performance

Generated by `make bench` (bench/run.sh, rendered by bench/render_report.py); edit the generator, not this
file. Every figure stands next to the floor or peer it is judged against, measured in the same run. The
sections after the tables (from bench/findings.md) explain the figures and what stands in the way of the goals
that are not met.

## Machine and noise

{machine_section(machine, library, [startup])}
## Goals

{summary_table(goals)}
## Library

### apply_relocation

{relocation_text}
### hash_local_source on one large file

{large_text}
### hash_local_source over 10,000 small files

{small_text}
## Harness and executable

### vorn-elf-check against a GoogleTest binary with the same five checks

{selfcheck_text}
### Start-up

{startup_section(startup, rss)}
### 10,000 trivial cases

{many_text}
{notes}"""
    with open(arguments.output, "w", encoding="utf-8") as output:
        output.write(document)


if __name__ == "__main__":
    main()
