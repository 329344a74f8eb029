"""The library's sections of docs/performance.md: apply_relocation against its
floors (Google Benchmark JSON), hash_local_source against its floors
(alternating rounds) and its peak memory. Used by render_report.py.

sections(results_dir) returns (markdown, goal rows); a goal row is
(goal, figure, baseline, ratio, target, met).
"""

import json
import os
import statistics

TIME_UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

RELOCATION_TYPES = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17]
RELOCATION_ERRORS = [
    ("error:value_out_of_range", "value out of range (type 7, 0x100000)"),
    ("error:offset_out_of_bounds", "field past the image (type 4)"),
    ("error:unknown_type", "unknown type (12)"),
]
RELOCATION_GOAL = 2.0  # every type, against the inline read-modify-write floor
ERROR_GOAL = 4.0  # every error, against a success (the median of the defined types)
LARGE_GOAL = 0.85  # throughput against OpenSSL reading the same file
PEAK_GOAL_MIB = 8.0  # above the process's baseline
SMALL_GOAL = 1.3  # per file against realpath + open + read + hash


def _load(directory, name):
    path = os.path.join(directory, name)
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as source:
        return json.load(source)


def _table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines) + "\n"


def _verdict(met):
    return "**met**" if met else "**not met**"


def _ratio(value):
    return f"{value:.2f}x"


class _Benchmarks:
    """Google Benchmark medians (CPU time, ns) by registered name."""

    def __init__(self, document):
        self.cpu = {}
        for entry in (document or {}).get("benchmarks", []):
            name = entry.get("run_name", entry["name"])
            parts = name.split("/")
            while len(parts) > 1 and (parts[-1] in ("real_time", "process_time") or parts[-1].startswith("min_time:")):
                parts.pop()
            name = "/".join(parts)
            if entry.get("error_occurred"):
                continue
            if entry.get("aggregate_name") == "median" or (entry.get("aggregate_name") is None and name not in self.cpu):
                self.cpu[name] = entry["cpu_time"] * TIME_UNITS[entry["time_unit"]]


def _relocation(results):
    bench = _Benchmarks(_load(results, "library.json"))
    floor_name = "relocation_floor/rmw_word"
    if floor_name not in bench.cpu:
        return "The relocation benchmarks were not run.\n", []
    floor = bench.cpu[floor_name]
    parts = [
        ("floor: read-modify-write of one word, inline", floor_name),
        ("the same behind an out-of-line call returning nothing", "relocation_floor/rmw_word_call"),
        ("the same behind an out-of-line call returning `Result<void>`", "relocation_floor/rmw_word_call_result"),
        ("the same inline, field chosen by a 14-way switch on the type", "relocation_floor/rmw_word_switch"),
    ]
    cost_rows = []
    for label, name in parts:
        if name in bench.cpu:
            value = bench.cpu[name]
            cost_rows.append([label, f"{value:.2f}", _ratio(value / floor), f"{value - floor:+.2f}"])

    successes = {}
    rows = []
    for number in RELOCATION_TYPES:
        name = f"type:{number}"
        if f"apply_relocation/{name}" in bench.cpu:
            successes[number] = bench.cpu[f"apply_relocation/{name}"]
    success = statistics.median(successes.values()) if successes else None
    worst = None
    worst_error = None
    labelled = [(f"type:{number}", f"type {number}") for number in RELOCATION_TYPES] + RELOCATION_ERRORS
    for key, label in labelled:
        name = f"apply_relocation/{key}"
        if name not in bench.cpu:
            rows.append([label, "failed", "", "", "", ""])
            continue
        value = bench.cpu[name]
        out_of_line = bench.cpu.get(f"apply_relocation_out_of_line/{key}")
        if key.startswith("type:"):
            ratio = value / floor
            met = ratio <= RELOCATION_GOAL
            target = f"≤ {RELOCATION_GOAL:.0f}x floor"
            worst = max(worst or (ratio, label, value), (ratio, label, value))
        else:
            ratio = value / success
            met = ratio <= ERROR_GOAL
            target = f"≤ {ERROR_GOAL:.0f}x a success"
            worst_error = max(worst_error or (ratio, label, value), (ratio, label, value))
        rows.append([label, f"{value:.2f}", _ratio(ratio), target,
                     f"{out_of_line:.2f}" if out_of_line is not None else "", _verdict(met)])

    text = (
        "CPU time per call (median of the repetitions, which run interleaved at random with the floors'), "
        "inputs hidden from the optimiser as if read from a relocation table; 64-byte image, field at offset 8, "
        "image base 0x4C000. `apply_relocation` is inline in the public header; the out-of-line column calls it "
        "through a function the compiler cannot see into, as it was called before.\n\n"
        "What a routine of this shape adds to the write it performs, each priced against the inline floor:\n\n"
        + _table(["floor", "ns per call", "vs inline floor", "Δ ns"], cost_rows)
        + "\nEvery type is judged against the inline floor, every error against a success (the median of the "
        f"defined types, {success:.2f} ns). No error allocates: the library's relocation errors keep the type and "
        "the value and write their text when it is read (tests/vorn-elf/elf_error_test.cpp counts allocations).\n\n"
        + _table(["input", "ns per call", "ratio", "goal", "out of line, ns", "verdict"], rows)
    )
    goals = []
    if worst:
        goals.append(("apply_relocation, slowest defined type", f"{worst[2]:.2f} ns ({worst[1]})",
                      f"{floor:.2f} ns inline read-modify-write", _ratio(worst[0]), f"≤ {RELOCATION_GOAL:.0f}x",
                      worst[0] <= RELOCATION_GOAL))
    if worst_error:
        goals.append(("apply_relocation, slowest error (no allocation)", f"{worst_error[2]:.2f} ns ({worst_error[1]})",
                      f"{success:.2f} ns a success", _ratio(worst_error[0]), f"≤ {ERROR_GOAL:.0f}x",
                      worst_error[0] <= ERROR_GOAL))
    return text, goals


def _median(group, name, clock="wall"):
    return statistics.median(group[name][clock])


def _round_ratios(group, ours, floor):
    return [a / b for a, b in zip(group[ours]["wall"], group[floor]["wall"]) if b > 0]


def _large_file(rounds, peak):
    group = rounds.get("large_file")
    if not group:
        return "The large-file rounds were not run.\n", []
    size = group["bytes"]
    labels = [
        ("hash_local_source", "hash_local_source: read in 128 KiB pieces, scan, hash (Nettle)"),
        ("openssl_read", "floor: OpenSSL EVP SHA-256, the same file read through one reused 128 KiB buffer"),
        ("library_sha256_read", "the library's SHA-256 (Nettle) on the same reads, no scan"),
    ]
    floor = _median(group, "openssl_read")
    rows = []
    for name, label in labels:
        wall = _median(group, name)
        rows.append([label, f"{size / wall / (1 << 20):.0f} MiB/s", f"{wall * 1e3:.1f} ms",
                     f"{_median(group, name, 'cpu') * 1e3:.1f} ms", _ratio(floor / wall)])
    ratio = floor / _median(group, "hash_local_source")
    per_round = [1 / r for r in _round_ratios(group, "hash_local_source", "openssl_read")]
    text = (
        f"One {size / (1 << 20):.0f} MiB assembly-like source (a missing quoted include every 500 lines), warm in "
        f"the page cache; wall and CPU time per pass, median of {rounds['rounds']} alternating rounds. Per-round "
        f"throughput ratio to the floor: {min(per_round):.2f}x to {max(per_round):.2f}x.\n\n"
        + _table(["what", "throughput", "wall per pass", "CPU per pass", "vs floor"], rows)
    )
    goals = [("hash_local_source, one 256 MiB source", f"{size / _median(group, 'hash_local_source') / (1 << 20):.0f} MiB/s",
              f"{size / floor / (1 << 20):.0f} MiB/s OpenSSL reading the same file", _ratio(ratio),
              f"≥ {LARGE_GOAL}x", ratio >= LARGE_GOAL)]
    if peak:
        above = (peak["peak_kib"] - peak["baseline_kib"]) / 1024
        text += (
            f"\nPeak resident memory of one call on a {peak['bytes'] / (1 << 20):.0f} MiB source "
            "(vorn_elf_fingerprint_peak_memory: the process's peak before and after the call):\n\n"
            + _table(["baseline", "peak", "above baseline", f"goal ≤ {PEAK_GOAL_MIB:.0f} MiB"],
                     [[f"{peak['baseline_kib']} KiB", f"{peak['peak_kib']} KiB", f"{above:.2f} MiB",
                       _verdict(above <= PEAK_GOAL_MIB)]])
        )
        goals.append(("hash_local_source, peak memory on the 256 MiB source", f"{above:.2f} MiB above baseline",
                      f"{peak['baseline_kib']} KiB baseline", "", f"≤ {PEAK_GOAL_MIB:.0f} MiB",
                      above <= PEAK_GOAL_MIB))
    return text, goals


def _small_files(rounds):
    rows = []
    goals = []
    for shape, label in (("fan_out", "fan-out: one source including 10,000 files"),
                         ("chain", "chain: 10,000 files, each including the next")):
        group = rounds.get(shape)
        if not group:
            continue
        files = group["files"]
        ours = _median(group, "hash_local_source") / files
        resolved = _median(group, "realpath_open_read_hash") / files
        bare = _median(group, "open_read_hash") / files
        faults = statistics.median(group["hash_local_source"]["minor_faults"]) / files
        ratio = ours / resolved
        rows.append([label, f"{ours * 1e6:.2f} µs", f"{resolved * 1e6:.2f} µs", _ratio(ratio),
                     f"{bare * 1e6:.2f} µs", _ratio(ours / bare), f"{faults:.2f}", _verdict(ratio <= SMALL_GOAL)])
        goals.append((f"hash_local_source, {label.split(':')[0]} of 10,000 files", f"{ours * 1e6:.2f} µs per file",
                      f"{resolved * 1e6:.2f} µs realpath + open + read + hash", _ratio(ratio),
                      f"≤ {SMALL_GOAL}x", ratio <= SMALL_GOAL))
    if not rows:
        return "The small-file rounds were not run.\n", []
    text = (
        f"10,001 files of 1 to 4 KiB (each with one quoted include of a file that does not exist), warm cache; "
        f"wall time per file, median of {rounds['rounds']} alternating rounds. The floor resolves each path "
        "(`realpath`), opens, reads and hashes the same files in a loop with the library's SHA-256; the bare "
        "loop leaves out the resolution. Minor page faults per file of hash_local_source show that no file's "
        "content stays in memory.\n\n"
        + _table(["tree", "hash_local_source", "floor", "ratio", "bare loop", "vs bare", "faults per file",
                  f"goal ≤ {SMALL_GOAL}x floor"], rows)
    )
    return text, goals


def sections(results):
    rounds = _load(results, "fingerprint_rounds.json") or {}
    peak = _load(results, "fingerprint_peak_memory.json")
    relocation_text, relocation_goals = _relocation(results)
    large_text, large_goals = _large_file(rounds, peak)
    small_text, small_goals = _small_files(rounds)
    # apply_relocations over a whole table is measured by hand (its command is in
    # the section): the section is kept in relocation_table.md and placed here.
    by_hand_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "relocation_table.md")
    by_hand = ""
    if os.path.exists(by_hand_path):
        with open(by_hand_path, encoding="utf-8") as source:
            by_hand = "\n" + source.read()
    text = (
        "### apply_relocation\n\n" + relocation_text + by_hand
        + ("" if by_hand else "\n") + "### hash_local_source on one large file\n\n" + large_text
        + "\n### hash_local_source over 10,000 small files\n\n" + small_text
    )
    return text, relocation_goals + large_goals + small_goals
