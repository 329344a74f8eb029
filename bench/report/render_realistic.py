"""The realistic-suite section of docs/performance.md, from the alternating runs
of bench/report/realistic_phase.sh: realistic.json (the harness in both modes,
GoogleTest serial, the thread floor and the bodies alone) and
realistic_ctest.json (one process per case under ctest -j2, beside the harness
default run). Imported by render_report.py; returns (markdown, goal rows), a
goal row being (goal, figure, baseline, ratio, target, met).
"""

CASES = 2000  # VORN_REALISTIC_CASES in bench/CMakeLists.txt

HARNESS_1 = "harness --test-threads=1"
HARNESS_2 = "harness --test-threads=2"
REUSE_1 = "harness, reuse --test-threads=1"
REUSE_2 = "harness, reuse --test-threads=2"
GTEST = "gtest serial"
CATCH2 = "catch2"
DOCTEST = "doctest"
FLOOR_1 = "thread floor 1"
FLOOR_2 = "thread floor 2"
BODIES = "bodies alone"
CTEST = "gtest, ctest -j2"
CTEST_HARNESS = "harness --test-threads=2 (beside ctest)"

ROWS = [
    (HARNESS_1, "the harness, a new thread per case (chosen in code), one at a time"),
    (HARNESS_2, "the same, two at a time (the default count here)"),
    (REUSE_1, "reused workers (the default), one worker"),
    (REUSE_2, "reused workers, two workers"),
    (GTEST, "the peer: the same source built against GoogleTest, one process, serial"),
    (CATCH2, "the same source built against Catch2 2 (`REQUIRE`), one process"),
    (DOCTEST, "the same source built against doctest (`REQUIRE`), one process"),
    (FLOOR_1, "floor: the bodies, each on a new thread, no harness, one at a time"),
    (FLOOR_2, "floor: the same, two at a time, joined as they end"),
    (BODIES, "the bodies one after another on the main thread"),
]

REUSE_WALL_GOAL = 0.6
REUSE_CPU_GOAL = 1.05
CTEST_GOAL = 0.05
FLOOR_GOAL = 1.1
PER_CASE_GOAL = 1.1


def _table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines)


def _median(record, label, figure):
    return record[label]["median"][figure]


def _ms(seconds):
    return f"{seconds * 1e3:.1f} ms"


def section(record, ctest, cases):
    if not record or any(label not in record for label, _ in ROWS if label not in (CATCH2, DOCTEST)):
        return "The realistic suite was not run.\n", []
    rounds = len(record[HARNESS_2]["runs"])
    gtest_wall = _median(record, GTEST, "wall_s")
    gtest_cpu = _median(record, GTEST, "cpu_s")
    peers = [(name, label) for name, label in (("gtest", GTEST), ("Catch2", CATCH2), ("doctest", DOCTEST))
             if label in record]
    rows = []
    for label, meaning in ROWS:
        if label not in record:
            continue
        wall = _median(record, label, "wall_s")
        cpu = _median(record, label, "cpu_s")
        faults = _median(record, label, "minor_faults")
        rows.append([f"`{label}`", meaning, _ms(wall)]
                    + [f"{wall / _median(record, peer, 'wall_s'):.2f}x" for _, peer in peers] + [_ms(cpu)]
                    + [f"{cpu / _median(record, peer, 'cpu_s'):.2f}x" for _, peer in peers] + [f"{faults / cases:.1f}"])
    text = (f"{cases:,} generated cases (bench/programs/realistic), {rounds} alternating rounds, medians; "
            "ratios against each peer in the same rounds (the goals are judged against GoogleTest serial).\n\n")
    names = [name for name, _ in peers]
    text += _table(["run", "what", "wall"] + [f"/ {name}" for name in names] + ["CPU"]
                   + [f"/ {name}" for name in names] + ["faults per case"], rows) + "\n\n"

    goals = []
    reuse_wall = _median(record, REUSE_2, "wall_s")
    reuse_cpu = _median(record, REUSE_2, "cpu_s")
    goals.append(("realistic suite, reused workers, 2 threads: wall", _ms(reuse_wall), f"GoogleTest serial {_ms(gtest_wall)}",
                  f"{reuse_wall / gtest_wall:.2f}x", f"≤ {REUSE_WALL_GOAL}x", reuse_wall / gtest_wall <= REUSE_WALL_GOAL))
    goals.append(("realistic suite, reused workers, 2 threads: CPU", _ms(reuse_cpu), f"GoogleTest serial {_ms(gtest_cpu)}",
                  f"{reuse_cpu / gtest_cpu:.2f}x", f"≤ {REUSE_CPU_GOAL}x", reuse_cpu / gtest_cpu <= REUSE_CPU_GOAL))

    harness_2 = _median(record, HARNESS_2, "wall_s")
    floor_2 = _median(record, FLOOR_2, "wall_s")
    goals.append(("realistic suite, default, 2 threads: wall", _ms(harness_2), f"thread floor {_ms(floor_2)}",
                  f"{harness_2 / floor_2:.2f}x", f"≤ {FLOOR_GOAL}x", harness_2 / floor_2 <= FLOOR_GOAL))

    bodies = _median(record, BODIES, "wall_s")
    added = (_median(record, HARNESS_1, "wall_s") - bodies) / cases
    thread_added = (_median(record, FLOOR_1, "wall_s") - bodies) / cases
    goals.append(("realistic suite, default, 1 thread: added per case", f"{added * 1e6:.1f} us",
                  f"a new thread per case {thread_added * 1e6:.1f} us", f"{added / thread_added:.2f}x",
                  f"≤ {PER_CASE_GOAL}x", added / thread_added <= PER_CASE_GOAL))
    cpu_bodies = _median(record, BODIES, "cpu_s")
    cpu_added = (_median(record, HARNESS_1, "cpu_s") - cpu_bodies) / cases
    cpu_thread_added = (_median(record, FLOOR_1, "cpu_s") - cpu_bodies) / cases
    goals.append(("realistic suite, default, 1 thread: added per case, CPU", f"{cpu_added * 1e6:.1f} us",
                  f"a new thread per case {cpu_thread_added * 1e6:.1f} us", f"{cpu_added / cpu_thread_added:.2f}x",
                  f"≤ {PER_CASE_GOAL}x", cpu_added / cpu_thread_added <= PER_CASE_GOAL))
    reuse_added = (_median(record, REUSE_1, "cpu_s") - cpu_bodies) / cases
    text += (f"Per case beyond the bodies at one thread: the harness adds {added * 1e6:.1f} us of wall time "
             f"({cpu_added * 1e6:.1f} us CPU), a bare new thread {thread_added * 1e6:.1f} us "
             f"({cpu_thread_added * 1e6:.1f} us CPU), worker reuse {reuse_added * 1e6:.1f} us CPU.\n\n")

    if ctest and CTEST in ctest and CTEST_HARNESS in ctest:
        ctest_wall = _median(ctest, CTEST, "wall_s")
        beside = _median(ctest, CTEST_HARNESS, "wall_s")
        ctest_rounds = len(ctest[CTEST]["runs"])
        text += (f"One process per case, the way GoogleTest users parallelise (`gtest_discover_tests`, then "
                 f"`ctest -j2`), {ctest_rounds} alternating round{'s' if ctest_rounds != 1 else ''} beside the harness "
                 "default run:\n\n")
        text += _table(["run", "wall", "CPU"], [
            [f"`{label}`", _ms(_median(ctest, label, "wall_s")), _ms(_median(ctest, label, "cpu_s"))]
            for label in (CTEST, CTEST_HARNESS)
        ]) + "\n"
        goals.append(("realistic suite, default: wall", _ms(beside), f"one process per case {_ms(ctest_wall)}",
                      f"{beside / ctest_wall:.3f}x", f"≤ {CTEST_GOAL}x", beside / ctest_wall <= CTEST_GOAL))
    else:
        text += "The one-process-per-case run was not made.\n"
    return text, goals
