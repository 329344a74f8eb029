"""The harness and executable sections of docs/performance.md, from the
alternating runs of bench/report/harness_phases.sh (bench/report/alternate.py records) and
the peak-memory record of bench/report/measure_rss.py. Imported by render_report.py;
each section returns (markdown, goal rows), a goal row being
(goal, figure, baseline, ratio, target, met).
"""

import statistics

SELFCHECK_PEER = "selfcheck-gtest"
SELFCHECK_WALL_GOAL = 0.7
SELFCHECK_PEAK_GOAL = 0.8
PER_CASE_GOAL = 1.1
# Reused workers against GoogleTest on 10,000 empty cases.
REUSE_CPU_GOAL = 1.0
REUSE_WALL_GOAL = 0.6
REUSE_SWITCHES_GOAL = 0.1
MANY_MEMORY_SLOPE_KIB = 1.0
BIG, SMALL = 10000, 1000

SELFCHECK_ROWS = [
    ("vorn-elf-check", "shipped: C++ runtime and Nettle linked in"),
    (SELFCHECK_PEER, "the peer: GoogleTest, linked as GoogleTest programs usually are"),
    ("selfcheck-gtest-static-runtime", "the peer with the C++ runtime linked in"),
    ("vorn-elf-check-dynamic-runtime", "vorn-elf-check with every library shared"),
    ("vorn-elf-check --test-threads=1", "the shipped executable, one case at a time"),
    ("vorn-elf-check --list", "start-up alone: list the cases, run none"),
]


def _table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines)


def _ratio(value):
    return f"{value:.2f}x"


def _verdict(met):
    return "**met**" if met else "**not met**"


def _median(record, label, figure):
    return record[label]["median"][figure]


def _switches(record, label):
    runs = record[label]["runs"]
    return statistics.median(run["voluntary_switches"] + run["involuntary_switches"] for run in runs)


def selfcheck_section(record):
    if not record or "vorn-elf-check" not in record or SELFCHECK_PEER not in record:
        return "The self-check comparison was not run.\n", []
    rounds = len(record["vorn-elf-check"]["runs"])
    peer_wall = _median(record, SELFCHECK_PEER, "wall_s")
    peer_peak = _median(record, SELFCHECK_PEER, "peak_kib")
    rows = []
    for label, meaning in SELFCHECK_ROWS:
        if label not in record:
            continue
        wall = _median(record, label, "wall_s")
        peak = _median(record, label, "peak_kib")
        rows.append([f"`{label}`", meaning, f"{wall * 1e3:.2f} ms", _ratio(wall / peer_wall),
                     f"{_median(record, label, 'cpu_s') * 1e3:.2f} ms",
                     f"{_median(record, label, 'minor_faults'):.0f}", f"{_switches(record, label):.0f}",
                     f"{peak:.0f} KiB", _ratio(peak / peer_peak)])
    ours_wall = _median(record, "vorn-elf-check", "wall_s")
    ours_peak = _median(record, "vorn-elf-check", "peak_kib")
    goals = [
        ("vorn-elf-check default run, wall time", f"{ours_wall * 1e3:.2f} ms",
         f"{peer_wall * 1e3:.2f} ms `{SELFCHECK_PEER}`", _ratio(ours_wall / peer_wall),
         f"≤ {SELFCHECK_WALL_GOAL}x", ours_wall / peer_wall <= SELFCHECK_WALL_GOAL),
        ("vorn-elf-check default run, peak RSS", f"{ours_peak:.0f} KiB", f"{peer_peak:.0f} KiB `{SELFCHECK_PEER}`",
         _ratio(ours_peak / peer_peak), f"≤ {SELFCHECK_PEAK_GOAL}x", ours_peak / peer_peak <= SELFCHECK_PEAK_GOAL),
    ]
    text = (
        f"{rounds} alternating rounds (bench/report/alternate.py: each round runs every command once, in an order that "
        "rotates from round to round); medians of wall time, CPU time (user + system), minor page faults, "
        "context switches (voluntary + involuntary) and peak RSS, as the kernel accounts them to the process. "
        f"The peer `{SELFCHECK_PEER}` runs the same five checks on the same library as GoogleTest tests "
        "(bench/programs/peers/selfcheck_gtest.cpp).\n\n"
        + _table(["command", "what", "wall", "vs peer", "CPU", "minor faults", "context switches", "peak RSS",
                  "vs peer"], rows)
        + "\n"
    )
    return text, goals


def _marginal(record, pattern, figure):
    """Per case, leaving the fixed start-up out: the difference between the
    medians of the 10,000- and the 1,000-case runs, over 9,000 cases."""
    big, small = pattern.format(BIG), pattern.format(SMALL)
    if big not in record or small not in record:
        return None
    if figure == "switches":
        return (_switches(record, big) - _switches(record, small)) / (BIG - SMALL)
    return (_median(record, big, figure) - _median(record, small, figure)) / (BIG - SMALL)


def many_cases_section(record, rss):
    if not record or f"harness {BIG} --test-threads=1" not in record:
        return "The many-cases comparison was not run.\n", []
    rounds = len(record[f"harness {BIG} --test-threads=1"]["runs"])
    rows = []
    goals = []
    for width in (1, 2):
        plural = "s" if width > 1 else ""
        ours = f"harness {{}} --test-threads={width}"
        floor = f"thread-floor {{}} {width}"
        lines = [(f"harness, a new thread per case, {width} thread{plural}", ours),
                 (f"floor: create and join, {width} at a time", floor),
                 (f"floor with a completion queue, {width} at a time", f"thread-floor {{}} {width} queue")]
        floor_wall = _marginal(record, floor, "wall_s")
        floor_cpu = _marginal(record, floor, "cpu_s")
        for label, pattern in lines:
            wall = _marginal(record, pattern, "wall_s")
            cpu = _marginal(record, pattern, "cpu_s")
            if wall is None:
                continue
            rows.append([label, f"{wall * 1e6:.1f} µs", _ratio(wall / floor_wall), f"{cpu * 1e6:.1f} µs",
                         _ratio(cpu / floor_cpu), f"{_marginal(record, pattern, 'minor_faults'):.3f}",
                         f"{_marginal(record, pattern, 'switches'):.2f}"])
        ours_wall = _marginal(record, ours, "wall_s")
        ours_cpu = _marginal(record, ours, "cpu_s")
        for clock, value, base in (("wall", ours_wall, floor_wall), ("CPU", ours_cpu, floor_cpu)):
            goals.append((f"10,000 trivial cases, a new thread per case, {width} thread{plural}, per case ({clock})",
                          f"{value * 1e6:.1f} µs", f"{base * 1e6:.1f} µs floor", _ratio(value / base),
                          f"≤ {PER_CASE_GOAL}x", value / base <= PER_CASE_GOAL))
    time_text = (
        f"{rounds} alternating rounds of 1,000 and 10,000 trivial cases (bench/programs/many_cases) beside the floor "
        "(bench/programs/floor/thread_floor.cpp: create and join threads with the same 2 MiB stacks, at most the same "
        "number alive, doing nothing). Every figure is per case and leaves the fixed start-up out: the median "
        "10,000-case run minus the median 1,000-case run, over 9,000. The floor with a completion queue adds "
        "the hand-over that any runner collecting results on its main thread pays: a wake-up per completion.\n\n"
        + _table(["run", "wall per case", "vs floor", "CPU per case", "vs floor", "minor faults per case",
                  "context switches per case"], rows)
        + "\n"
    )

    reuse_text, reuse_goals = _reuse_against_gtest(record)
    goals += reuse_goals
    time_text += "\n" + reuse_text

    memory_rows = []
    for label, pattern in (("harness, 1 thread", "harness-many-{} --test-threads=1"),
                           ("harness, 2 threads", "harness-many-{} --test-threads=2"),
                           ("GoogleTest", "gtest-many-{}")):
        points = [(count, rss[pattern.format(count)]["median_kib"]) for count in (1000, 5000, 10000)
                  if pattern.format(count) in rss]
        if len(points) < 3:
            continue
        slope, intercept, r_squared = _linear_fit(points)
        memory_rows.append([label] + [f"{kib:.0f} KiB" for _, kib in points]
                           + [f"{slope * 1024:.0f} B", f"{intercept:.0f} KiB", f"{r_squared:.4f}"])
        if label.startswith("harness"):
            goals.append((f"harness memory per case, {label.split(', ')[1]}", f"{slope * 1024:.0f} B per case",
                          f"R² {r_squared:.4f} over 1,000/5,000/10,000", "",
                          f"linear, ≤ {MANY_MEMORY_SLOPE_KIB:.0f} KiB per case",
                          r_squared >= 0.99 and slope <= MANY_MEMORY_SLOPE_KIB))
    memory_text = (
        "Peak RSS (GNU time, median of runs) against the number of cases, with a least-squares line through "
        "the three points.\n\n"
        + _table(["run", "1,000 cases", "5,000 cases", "10,000 cases", "per case (slope)", "fixed (intercept)", "R²"],
                 memory_rows)
        + "\n"
    )
    return time_text + "\n" + memory_text, goals


PEERS = (("GoogleTest", "gtest {}"), ("Catch2", "catch2 {}"), ("doctest", "doctest {}"))


def _reuse_against_gtest(record):
    """Both thread modes of the harness beside the three peers, each of which
    runs every test on its main thread; the goals are judged against GoogleTest."""
    gtest = "gtest {}"
    if _marginal(record, gtest, "wall_s") is None:
        return "", []
    peers = [(name, pattern) for name, pattern in PEERS if _marginal(record, pattern, "wall_s") is not None]
    peer_cpu = {name: _marginal(record, pattern, "cpu_s") for name, pattern in peers}
    peer_wall = {name: _marginal(record, pattern, "wall_s") for name, pattern in peers}
    runs = []
    for mode, pattern in (("reused workers (the default)", "harness reuse {{}} --test-threads={}"),
                          ("a new thread per case", "harness {{}} --test-threads={}")):
        for width in (1, 2):
            plural = "s" if width > 1 else ""
            runs.append((f"harness, {mode}, {width} thread{plural}", pattern.format(width)))
    runs += [(f"{name} (every test on its main thread)", pattern) for name, pattern in peers]
    rows = []
    for label, pattern in runs:
        wall = _marginal(record, pattern, "wall_s")
        if wall is None:
            continue
        cpu = _marginal(record, pattern, "cpu_s")
        rows.append([label, f"{cpu * 1e6:.1f} µs"] + [_ratio(cpu / peer_cpu[name]) for name, _ in peers]
                    + [f"{wall * 1e6:.1f} µs"] + [_ratio(wall / peer_wall[name]) for name, _ in peers]
                    + [f"{_marginal(record, pattern, 'switches'):.3f}"])

    goals = []
    gtest_cpu, gtest_wall = peer_cpu["GoogleTest"], peer_wall["GoogleTest"]
    for width in (1, 2):
        plural = "s" if width > 1 else ""
        pattern = f"harness reuse {{}} --test-threads={width}"
        wall = _marginal(record, pattern, "wall_s")
        if wall is None:
            continue
        cpu = _marginal(record, pattern, "cpu_s")
        switches = _marginal(record, pattern, "switches")
        what = ("one thread (`--test-threads=1`)" if width == 1 else "2 threads")
        goals.append((f"10,000 empty cases, reused workers, {what}: CPU per case", f"{cpu * 1e6:.1f} µs",
                      f"GoogleTest {gtest_cpu * 1e6:.1f} µs", _ratio(cpu / gtest_cpu), f"≤ {REUSE_CPU_GOAL}x",
                      cpu / gtest_cpu <= REUSE_CPU_GOAL))
        if width == 2:
            goals.append(("10,000 empty cases, reused workers, 2 threads: wall per case", f"{wall * 1e6:.1f} µs",
                          f"GoogleTest {gtest_wall * 1e6:.1f} µs", _ratio(wall / gtest_wall),
                          f"≤ {REUSE_WALL_GOAL}x", wall / gtest_wall <= REUSE_WALL_GOAL))
        goals.append((f"10,000 empty cases, reused workers, {what}: context switches per case", f"{switches:.3f}",
                      f"the limit, {REUSE_SWITCHES_GOAL}", _ratio(switches / REUSE_SWITCHES_GOAL),
                      f"< {REUSE_SWITCHES_GOAL}", switches < REUSE_SWITCHES_GOAL))
    names = [name for name, _ in peers]
    text = (
        "Both thread modes of the harness beside the peers' binaries of as many empty tests "
        "(bench/programs/peers: GoogleTest value-parameterised, Catch2 and doctest registered in a loop), in the "
        "same rounds; per case as above. The goals are judged against GoogleTest: CPU per case at most "
        "GoogleTest's at one and two threads, wall at most 0.6x at two, fewer than 0.1 context switches per "
        "case.\n\n"
        + _table(["run", "CPU per case"] + [f"vs {name}" for name in names] + ["wall per case"]
                 + [f"vs {name}" for name in names] + ["context switches per case"], rows)
        + "\n"
    )
    return text, goals


def _linear_fit(points):
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    mean_x, mean_y = statistics.fmean(xs), statistics.fmean(ys)
    sxx = sum((x - mean_x) ** 2 for x in xs)
    sxy = sum((x - mean_x) * (y - mean_y) for x, y in points)
    slope = sxy / sxx
    intercept = mean_y - slope * mean_x
    total = sum((y - mean_y) ** 2 for y in ys)
    residual = sum((y - (intercept + slope * x)) ** 2 for x, y in points)
    return slope, intercept, (1.0 - residual / total) if total else 1.0
