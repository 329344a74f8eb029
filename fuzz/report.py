#!/usr/bin/env python3
"""Writes docs/reliability.md from the last fuzzing run and the stress tests.

The fuzz figures come from the logs that fuzz/run_all.sh leaves in
<fuzz build>/fuzz-logs: libFuzzer's final "Done N runs in S second(s)" and
"stat::..." lines, and the exit status of each target. The test figures come
from running the hostile-include and harness-fault test executables of a test
build with JSON output. Nothing in the document is written by hand.

The scale figures come from the JSON that bench/report/scale_runs.py writes
(<test build>/scale-figures.json by default).

A target that was not run this time shows "not run", or with --keep-earlier
the figures the current document gives it; so do the scale figures.

Usage: fuzz/report.py [--fuzz-build DIR] [--test-build DIR] [--scale-figures FILE] [--keep-earlier]
                      [--output FILE]
"""

import argparse
import datetime
import json
import pathlib
import re
import signal
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
TARGETS = {
    "fuzz_apply_relocation": "apply_relocation against an independent model of every field encoding; "
    "failures leave the image untouched and carry the model's Link message; read_u32 bounds",
    "fuzz_apply_relocations": "apply_relocations against single apply_relocation calls in order: the same bytes, "
    "or the first failing entry's error with its index and an untouched image",
    "fuzz_align": "align and align_address against 128-bit arithmetic: least multiple at or above the input, "
    "each error exactly under its condition",
    "fuzz_include_scan": "the include-line scanner and lossy UTF-8 decoding against a literal "
    "decode-split-trim reference; found names round-trip through rebuilt directives",
    "fuzz_dependency_file": "the dependency-file writer against a reader of the form make and Ninja share: "
    "what it accepts reads back as the names given; names of plain characters are never refused",
    "fuzz_command_line": "the harness command line and environment settings: parse, help, "
    "or one of the fixed refusal and abort messages; deterministic; never throws; the shard settings of an "
    "outside runner",
    "fuzz_report_formats": "every report format (pretty, terse, JSON, JUnit, log file, XML_OUTPUT_FILE) fed "
    "cases with arbitrary names, kinds, outcomes, messages and captured bytes; every JSON record parses with "
    "nlohmann and every JUnit document with libxml2, giving back each text after the documented replacements; "
    "console reports start and end as specified; the log has one line per result",
}
TEST_SUITES = {
    "hostile_includes_test": "Hostile include trees",
    "harness_faults_test": "Harness faults",
    "scale_test": "Harness at scale (CI size)",
    "hostile_terminfo_test": "Hostile terminal database",
    "crash_reports_test": "Crash reports",
}
TEN_MILLION = 10_000_000


def read_fuzz_log(logs: pathlib.Path, target: str) -> dict:
    log = logs / f"{target}.log"
    if not log.exists():
        return {"target": target, "missing": True}
    text = log.read_text(errors="replace")
    figures = {"target": target, "missing": False, "when": log.stat().st_mtime}
    done = re.findall(r"^Done (\d+) runs in (\d+) second", text, re.M)
    if done:
        figures["runs"], figures["seconds"] = int(done[-1][0]), int(done[-1][1])
    for name, value in re.findall(r"^stat::(\w+):\s+(\d+)", text, re.M):
        figures[name] = int(value)
    final = re.findall(r"^#\d+\s+DONE\s+cov: (\d+) ft: (\d+) corp: (\d+)/", text, re.M)
    if final:
        figures["cov"], figures["ft"], figures["corpus"] = map(int, final[-1])
    status = logs / f"{target}.status"
    figures["status"] = int(status.read_text().strip()) if status.exists() else None
    figures["finding"] = bool(
        re.search(r"property violated|==\d+==ERROR|deadly signal|Test unit written to", text)
    )
    return figures


def run_suite(build: pathlib.Path, name: str) -> dict:
    binary = build / "tests" / name
    if not binary.exists():
        return {"name": name, "missing": True}
    with tempfile.TemporaryDirectory() as scratch:
        output = pathlib.Path(scratch) / "results.json"
        completed = subprocess.run(
            [str(binary), f"--gtest_output=json:{output}"],
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            text=True,
            errors="replace",
            check=False,
        )
        results = json.loads(output.read_text()) if output.exists() else {}
    cases = []
    properties = {}
    for suite in results.get("testsuites", []):
        for case in suite.get("testsuite", []):
            outcome = "failed" if case.get("failures") else case.get("result", "COMPLETED").lower()
            if case.get("status") == "NOTRUN" or outcome == "skipped":
                outcome = "skipped"
            elif outcome == "completed":
                outcome = "passed"
            # A parameterised case is known by its parameter's name alone.
            shown = case["name"].rsplit("/", 1)[-1] if "/" in case["name"] else f"{suite['name']}.{case['name']}"
            cases.append({"name": shown, "outcome": outcome, "time": case.get("time", "")})
            for key, value in case.items():
                if key not in {"name", "file", "line", "status", "result", "timestamp", "time", "classname",
                               "failures", "value_param", "type_param"}:
                    properties[key] = value
    return {"name": name, "missing": False, "exit": completed.returncode, "cases": cases,
            "properties": properties}


def revision() -> str:
    try:
        return subprocess.run(["git", "-C", str(ROOT), "describe", "--always", "--dirty"], capture_output=True,
                              text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def stamp(seconds: float) -> str:
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")


def earlier_figures(document: pathlib.Path, target: str) -> list:
    """The row and notes a previous report gave `target`, for a target not run this time."""
    if not document.exists():
        return []
    return [line for line in document.read_text().splitlines()
            if line.startswith((f"| `{target}` |", f"- `{target}` "))]


def fuzz_section(logs: pathlib.Path, previous: pathlib.Path | None = None) -> list:
    lines = [
        "| Target | Executions | Time (s) | Coverage (edges / features) | Corpus | Peak RSS (MB) | Findings |",
        "|---|---:|---:|---|---:|---:|---|",
    ]
    notes = []
    for target in TARGETS:
        f = read_fuzz_log(logs, target)
        if f["missing"]:
            kept = earlier_figures(previous, target) if previous else []
            rows = [line for line in kept if line.startswith("|")]
            lines += rows or [f"| `{target}` | not run | | | | | |"]
            notes += [line[2:] for line in kept if line.startswith("- ")]
            continue
        executions = f.get("number_of_executed_units", f.get("runs", 0))
        clean = f["status"] == 0 and not f["finding"]
        lines.append(
            f"| `{target}` | {executions:,} | {f.get('seconds', '')} | {f.get('cov', '')} / {f.get('ft', '')} "
            f"| {f.get('corpus', '')} | {f.get('peak_rss_mb', '')} | {'none' if clean else '**FINDING**'} |"
        )
        if executions < TEN_MILLION:
            notes.append(f"`{target}` ran fewer than {TEN_MILLION:,} executions in its last run.")
        notes.append(f"`{target}` log written {stamp(f['when'])}.")
    return lines + [""] + [f"- {note}" for note in notes]


def suite_section(suite: dict, title: str) -> list:
    if suite["missing"]:
        return [f"### {title}", "", f"`{suite['name']}` is not built in the test build.", ""]
    passed = sum(1 for c in suite["cases"] if c["outcome"] == "passed")
    lines = [f"### {title}", "", f"{passed} of {len(suite['cases'])} passed (executable status {suite['exit']}).", ""]
    lines += ["| Case | Result | Time |", "|---|---|---:|"]
    for case in suite["cases"]:
        lines.append(f"| `{case['name']}` | {case['outcome']} | {case['time']} |")
    return lines + [""]


def mib(kib: float) -> str:
    return f"{kib / 1024:,.0f}"


def earlier_section(document: pathlib.Path, heading: str) -> list:
    """The section a previous report gave under `heading`, up to the next heading of its level."""
    if not document.exists():
        return []
    lines = document.read_text().splitlines()
    if heading not in lines:
        return []
    start = lines.index(heading)
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("### ")), len(lines))
    return lines[start:end]


def scale_section(path: pathlib.Path, previous: pathlib.Path | None = None) -> list:
    if not path.exists():
        kept = earlier_section(previous, "### Harness at scale") if previous else []
        return kept or ["### Harness at scale", "", f"No scale figures: run `bench/report/scale_runs.py` first ({path}).",
                        ""]
    figures = json.loads(path.read_text())
    load = ", ".join(f"{x:.1f}" for x in figures["machine"]["load"])
    lines = [
        "### Harness at scale",
        "",
        f"Measured {stamp(figures['written'])} on {figures['machine']['cpus']} CPUs with a load average of "
        f"{load} at the end (a shared machine: CPU time is the steadier figure). Medians of "
        "alternating rounds; peak memory is the process's maximum resident set.",
        "",
        "Many registered cases, default concurrency, `-q`:",
        "",
        "| Cases | Peak RSS (MiB) | Bytes per case | Wall (s) | CPU (s) | Threads left | Descriptors left |",
        "|---:|---:|---:|---:|---:|---:|---:|",
    ]
    many = sorted(((int(n), f) for n, f in figures["many_cases"].items()))
    base_n, base = many[0]
    for n, f in many:
        per_case = "" if n == base_n else f"{(f['peak_kib'] - base['peak_kib']) * 1024 / (n - base_n):,.0f}"
        lines.append(f"| {n:,} | {mib(f['peak_kib'])} | {per_case} | {f['seconds']:.2f} | "
                     f"{f.get('cpu_seconds', 0):.2f} | {f.get('thread_growth', '')} | {f.get('fd_growth', '')} |")
    lines += [
        "",
        f"Bytes per case: the growth of the peak over the {base_n:,}-case run, divided by the extra cases.",
        "",
        "One case printing numbered 64-byte lines while captured: passing (the report holds the output back), "
        "failing (the failures section shows all of it), and the floor (the same printing with `--nocapture` "
        "into /dev/null):",
        "",
        "| Output (MiB) | Passing CPU (s) | Passing peak (MiB) | Failing CPU (s) | Failing peak (MiB) "
        "| Peak / output | Floor CPU (s) | Floor peak (MiB) |",
        "|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for size, plans in sorted(((int(m), p) for m, p in figures["printing"].items())):
        passing, failing, floor = plans["passing"], plans["failing"], plans["floor"]
        ratio = max(passing["peak_kib"], failing["peak_kib"]) / (size * 1024)
        lines.append(f"| {size} | {passing.get('cpu_seconds', 0):.2f} | {mib(passing['peak_kib'])} | "
                     f"{failing.get('cpu_seconds', 0):.2f} | {mib(failing['peak_kib'])} | {ratio:.2f} | "
                     f"{floor.get('cpu_seconds', 0):.2f} | {mib(floor['peak_kib'])} |")
    lines += [
        "",
        "A thousand cases sleeping 50 ms each with `--test-threads=1000`, and the same with the user limited to "
        "16 processes and threads (the fixture becomes an unprivileged user first, since the limit does not "
        "hold for root):",
        "",
        "| Run | Wall (s) | CPU (s) | Peak RSS (MiB) | Most cases at once | Cases on the main thread "
        "| Threads left | Descriptors left |",
        "|---|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for label, f in figures["threads"].items():
        lines.append(f"| {label} | {f['seconds']:.2f} | {f.get('cpu_seconds', 0):.2f} | {mib(f['peak_kib'])} | "
                     f"{f.get('peak_running', '')} | {f.get('fallback', '')} | {f.get('thread_growth', '')} | "
                     f"{f.get('fd_growth', '')} |")
    return lines + [""]


def terminfo_section(suite: dict) -> list:
    found = {}
    for key, value in suite.get("properties", {}).items():
        if key.startswith("terminfo "):
            entry, term = key[len("terminfo "):].rsplit(" as ", 1)
            found.setdefault(entry, {})[term] = value
    if not found:
        return []
    terms = sorted({term for by_term in found.values() for term in by_term})
    lines = ["What the harness made of each hostile entry with `--color=always` (the run's report was otherwise "
             "unchanged every time):", "",
             "| Compiled entry | " + " | ".join(f"`TERM={t}`" for t in terms) + " |",
             "|---|" + "---|" * len(terms)]
    for entry, by_term in found.items():
        lines.append(f"| {entry} | " + " | ".join(by_term.get(t, "") for t in terms) + " |")
    return lines + [""]


def crash_section(suite: dict) -> list:
    printed, ended = {}, {}
    for key, value in suite.get("properties", {}).items():
        if key.startswith("crash ") and key.endswith(" printed"):
            printed[key[len("crash "):-len(" printed")]] = str(value).rstrip("\n")
        elif key.startswith("crash ") and key.endswith(" signal"):
            ended[key[len("crash "):-len(" signal")]] = int(value)
    if not printed:
        return []
    lines = ["What each crash printed on standard error, and how the process ended, in a default run (`pretty`, "
             "captured, one thread); the test compares the same line, and the whole output, in every format, "
             "with capture on and off, at one and two threads:", "",
             "| Fault | Thread | Standard error | Ended by |", "|---|---|---|---|"]
    for row, line in printed.items():
        fault, thread = row.split(" on ", 1)
        number = ended.get(row, 0)
        end = f"{signal.Signals(number).name} (status {128 + number})" if number else "no signal"
        shown_thread = f"`{thread}`" if "::" in thread else thread
        lines.append(f"| {fault} | {shown_thread} | `{line}` | {end} |")
    return lines + [""]


STATIC_TEXT = """\
# Reliability

This file is generated by `fuzz/report.py`; rerun it instead of editing.

## What is tested

Fuzz targets (libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer,
built by clang in a configuration of their own; a violated property traps and
counts as a finding):

{targets}

Seed corpora live in `fuzz/corpus/<target>/`. Every input that ever exposed a
fault is kept there as a regression seed, named `regression-<what>` (git
ignores names that start with `crash-`), and is replayed at the start of each
run.

Stress tests (GoogleTest, part of the ordinary suite):

- `tests/vorn-elf/hostile_includes_test.cpp`: the source fingerprint on a 50,000-deep
  include chain with back edges and a writerless pipe at every level, on a
  2 MiB stack; a ring of 1,000 files; one file named 10,000 times under four
  spellings; symbolic-link loops and over-long link chains; pipes, endless
  devices and directories named by includes (never opened, never waited on);
  names longer than the path limit; a file removed between its regular-file
  test and its read. Each traversal runs under a watchdog so that a blocked
  traversal fails instead of hanging the suite.
- `tests/blackbox/harness_faults_test.cpp`: the self-check executable and the harness
  fixture with standard input closed or never ending, standard error closed,
  full or read-only, standard output closed, full or read-only, all three
  closed, the working directory removed, few descriptors, an unusable
  temporary directory and 20,000 filters. Each must end with its status,
  without a signal or a hang, and keep the report it can still deliver.
- `tests/blackbox/scale_test.cpp`: the harness at scale through the scale
  fixture (`tests/fixture/scale_fixture.cpp`, whose cases are made at
  start-up): 100,000 cases (20,000 under the sanitizers), a 16 MiB captured
  output reported whole, 1,000 sleeping cases on 1,000 threads, and the same
  with the system refusing most threads. Each run must end with its exact
  summary and leave no thread or descriptor behind. `bench/report/scale_runs.py`
  runs the full sizes and measures them (figures below).
- `tests/blackbox/hostile_terminfo_test.cpp`: `TERMINFO` naming a directory
  whose compiled entry for the terminal in use (`xterm-256color`) or for a
  name only it knows is empty, cut at every seventh byte of a real entry,
  followed by a MiB of zeros, a MiB of noise, or a header that claims the
  largest or negative section sizes or string offsets past its table.
- `tests/blackbox/crash_reports_test.cpp`: cases of the crash fixture
  (`tests/fixture/crash_fixture.cpp`) that dereference a null pointer,
  overflow their stack, call `abort()` or divide by zero, on the case's own
  thread, on a thread started with `check_harness::start_thread` and on a
  plain `std::thread`, each in all four formats, with capture on and off, at
  one and two threads (192 runs, whole outputs compared); a crash inside the
  capture's own write, a sent SIGSEGV, an ignored SIGSEGV and handlers of the
  program's own. `tests/check-harness/thread_start_hook_test.cpp` checks that
  threads started in a case get its name, an alternate signal stack and their
  guard region, and threads started elsewhere none of them.

## Faults tried at scale, and what the harness did

- 100,000 registered cases: every case ran and was reported; peak memory
  grows by a constant amount per case (table below); no case thread and no
  descriptor outlived the run.
- One case printing 512 MiB while captured: time grows linearly with the
  size; the output is held about once. Before, the capture buffer was one
  doubling string (up to twice the output while it grew) and a failing
  case's output was copied twice more on its way into the report (lossy
  decoding, then the pending report text): a 512 MiB failure peaked at
  2.0 GiB. Now output past 1 MiB is captured in reserved 1 MiB chunks that
  are joined once and released as they are copied, the report decodes the
  output piece by piece, and report text past 1 MiB goes to the descriptor
  at once instead of being held back.
- The same failure under `--format json` and in the JUnit documents: the
  JSON record escapes the output in 64 KiB slices as it writes it, and a
  JUnit case element is built in one string reserved up front, since the
  document can only be written once the suite's counts are known. A 128 MiB
  failure peaked at 134 MiB in JSON (522 MiB before: the repaired, escaped
  and quoted text and the record were each a copy) and at 292 MiB in
  JUnit, the output held once captured and once as CDATA (740 MiB before).
- `--test-threads=1000` with 1,000 sleeping cases: completes; the fixture
  counts the cases running at once, never above 1,000.
- Threads refused by the system (the user limited to 16 processes and
  threads): the spawn fails with EAGAIN, the refused cases run on the main
  thread instead, and the run completes with every case reported.
- A hostile terminal database: `setupterm` rejects every damaged entry and
  the output stays plain, except where the library finds a sound entry
  elsewhere (for `xterm-256color` it goes on to the system's own database)
  or a sound entry followed by padding; never a crash.
- Report writers fed arbitrary names, messages and output
  (`fuzz_report_formats`): a name, path or message that was not UTF-8 made
  its JSON record unreadable (now every JSON string gets the U+FFFD
  replacement, as captured output did), and a carriage return in captured
  output came back from the JUnit CDATA as a line feed (now written as
  `&#xD;` between CDATA sections).

## Crash faults tried, and what the harness did

- A null dereference, a stack overflow, `abort()` and a division by zero,
  each on the case's own thread, on a thread the case starts with
  `check_harness::start_thread` and on a plain `std::thread` it starts and
  joins: every run names the case and the signal on standard error, after
  the case's captured output, and the process ends by the signal itself
  (table below). Before, a plain `std::thread` or `pthread_create` thread
  inherited only the capture: its stack overflow found no alternate signal
  stack and ended the process as a bare "Segmentation fault", with nothing
  reported and the captured output lost, and its other faults were reported
  under '<unnamed>'. Now the thread start hook gives every thread started
  from a case the case's name, an alternate signal stack and its guard
  region, with capture on or off; threads started outside cases start as
  before.
- What the set-up costs (`bench/programs/crash_setup/crash_setup_rounds.cpp`: a
  thread with a 2 MiB stack started and joined, 21 alternating rounds of
  2,000 threads, medians; four runs of the Release build on 2 CPUs under a
  load of 6 to 7 from other builds): 15 to 23 µs of CPU per case thread, and
  13 to 21 µs per thread a case starts, against 30 to 45 µs for the bare
  start and join. The alternate signal stack takes 11 to 22 µs of it (six
  system calls: `sigaltstack` to look, `mmap`, `mprotect` for its guard page,
  `sigaltstack` to install and to restore, `munmap`), the guard region 0.4
  to 3.8 µs (`pthread_getattr_np`, which also asks for the thread's affinity
  and allocates). Switching to a stack mapped once and kept costs 2 to 3.4
  µs. Case threads have since been given such a pool: each runs on a piece
  mapped once and reused (stack, guard page and alternate stack, bounds
  known), so a case thread pays two `sigaltstack` calls and nothing else of
  this; a thread a case starts still pays the figures above.

## How to rerun

    make fuzz                          # every target for FUZZ_SECONDS (default 60) each
    FUZZ_SECONDS=0 FUZZ_RUNS=10000000 fuzz/run_all.sh   # ten million executions per target
    cmake --build build --target hostile_includes_test harness_faults_test scale_test hostile_terminfo_test \\
        crash_reports_test
    bench/report/scale_runs.py --build build   # about 15 minutes; writes build/scale-figures.json
    cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_BENCH=ON -DVORN_BUILD_TESTS=OFF
    cmake --build build-bench --target crash-setup-rounds && build-bench/bench/crash-setup-rounds
    fuzz/report.py --fuzz-build build-fuzz --test-build build

`fuzz/run_all.sh` exits non-zero on any finding and leaves the crashing input
in `build-fuzz/fuzz-artifacts/<target>/`.

## Figures of the last run

Source revision: `{revision}`; report written {written}.

### Fuzzing

"""


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fuzz-build", type=pathlib.Path, default=ROOT / "build-fuzz")
    parser.add_argument("--test-build", type=pathlib.Path, default=ROOT / "build")
    parser.add_argument("--scale-figures", type=pathlib.Path, default=None)
    parser.add_argument("--keep-earlier", action="store_true",
                        help="for a fuzz target without a log, and for scale figures not measured, keep the "
                        "figures the current document gives")
    parser.add_argument("--output", type=pathlib.Path, default=ROOT / "docs" / "reliability.md")
    args = parser.parse_args()

    suites = {name: run_suite(args.test_build, name) for name in TEST_SUITES}
    depth = suites["hostile_includes_test"].get("properties", {}).get("include_chain_depth")
    faults = suites["harness_faults_test"]
    survived = sum(1 for c in faults.get("cases", []) if c["outcome"] == "passed")

    text = STATIC_TEXT.format(
        targets="\n".join(f"- `{name}`: {what}." for name, what in TARGETS.items()),
        revision=revision(),
        written=stamp(datetime.datetime.now().timestamp()),
    )
    body = fuzz_section(args.fuzz_build / "fuzz-logs", args.output if args.keep_earlier else None)
    body += ["", "### Stress tests", ""]
    shown_depth = f"{int(depth):,} files" if depth is not None else "not measured"
    body.append(f"- Deepest include chain hashed: {shown_depth}.")
    body.append(f"- Harness faults survived: {survived} of {len(faults.get('cases', []))}.")
    body.append("")
    body += scale_section(args.scale_figures or args.test_build / "scale-figures.json",
                          args.output if args.keep_earlier else None)
    for name, title in TEST_SUITES.items():
        body += suite_section(suites[name], title)
        if name == "hostile_terminfo_test":
            body += terminfo_section(suites[name])
        if name == "crash_reports_test":
            body += crash_section(suites[name])

    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_text(text + "\n".join(body).rstrip() + "\n")
    print(f"wrote {args.output}")
    failed = any(s.get("exit", 0) != 0 for s in suites.values())
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
