"""The section of docs/performance.md on what each speed device of the reused
workers buys, from the alternating runs of bench/report/devices_phase.sh
(devices.json): 10,000 empty cases with every device on, and with each one
off in turn. Imported by render_report.py; returns markdown.
"""

import statistics

CASES = 10000
# (switch name, the device, what "off" runs instead)
DEVICES = [
    ("claim-index", "workers claim the next case from a shared index (src/run/worker_pool.cpp)",
     "each case waits for the main thread's go-ahead: a round trip through the main thread per case"),
    ("completion-batches", "completions wait in the queue for a batch of 256",
     "every completion wakes the main thread"),
    ("doorbell", "the main thread sleeps on an eventfd (src/run/doorbell.hpp)",
     "it waits on the completion queue's condition variable, woken by every completion"),
    ("report-tick", "the main thread also wakes every 100 ms to report (a price: start lines come out late)",
     "it wakes only when rung or at a case's deadline"),
    ("thread-name-check", "the kernel's thread name set only when its first 15 bytes change",
     "a `prctl` for every case"),
    ("kept-capture-buffer", "a worker keeps its capture buffer from case to case",
     "a new buffer and its shared state for every case"),
    ("signal-set-up-restore", "the crash set-up put back before a case that may need it (a price: crash reports need it)",
     "left as the case before left it"),
    ("signal-set-up-watch", "the crash set-up put back only when the case before may have changed it "
     "(src/crash/signal_set_up_watch.hpp)", "`sigaltstack` and `rt_sigprocmask` before every case"),
    ("report-batches", "one write per wake-up of the main thread (src/report/output.hpp)",
     "one write per report event"),
    ("lazy-workers", "workers beyond the first start only once the run shows it needs them (a price on this "
     "long run; its gain is on runs of a few milliseconds, measured by hand)",
     "every worker starts with the run"),
]


def _table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines)


def _runs(record, label, figure):
    if figure == "switches":
        return [run["voluntary_switches"] + run["involuntary_switches"] for run in record[label]["runs"]]
    return [run[figure] for run in record[label]["runs"]]


def _paired_ratio(record, off, on, figure):
    """Median over the rounds of off / on: the rounds alternate, so each
    round's pair shared the load of its moment."""
    return statistics.median(a / b for a, b in zip(_runs(record, off, figure), _runs(record, on, figure)) if b)


def section(record):
    if not record:
        return "The speed devices were not measured.\n"
    widths = [width for width in (1, 2) if f"all on --test-threads={width}" in record]
    if not widths:
        return "The speed devices were not measured.\n"
    rounds = len(record[f"all on --test-threads={widths[0]}"]["runs"])
    rows = []
    for name, device, off_means in DEVICES:
        row = [f"`{name}`: {device}", off_means]
        for width in widths:
            on, off = f"all on --test-threads={width}", f"{name} off --test-threads={width}"
            if off not in record:
                row += ["", "", "", ""]
                continue
            gain = (statistics.median(_runs(record, off, "cpu_s")) -
                    statistics.median(_runs(record, on, "cpu_s"))) / CASES
            switches = statistics.median(_runs(record, off, "switches")) / CASES
            row += [f"{gain * 1e6:+.2f} µs", f"{_paired_ratio(record, off, on, 'cpu_s'):.2f}x",
                    f"{_paired_ratio(record, off, on, 'wall_s'):.2f}x", f"{switches:.3f}"]
        rows.append(row)
    base = []
    for width in widths:
        on = f"all on --test-threads={width}"
        base.append(f"{width} thread{'s' if width > 1 else ''}: "
                    f"{statistics.median(_runs(record, on, 'cpu_s')) / CASES * 1e6:.2f} µs of CPU and "
                    f"{statistics.median(_runs(record, on, 'wall_s')) / CASES * 1e6:.2f} µs of wall time per case, "
                    f"{statistics.median(_runs(record, on, 'switches')) / CASES:.3f} context switches per case")
    header = ["device", "off: instead"]
    for width in widths:
        threads = f"{width} thread{'s' if width > 1 else ''}"
        header += [f"{threads}: CPU per case it saves", "CPU off / on", "wall off / on", "switches per case off"]
    return (
        f"10,000 empty cases on the harness built with its device switches (bench `harness-devices-10000`; "
        "src/run/speed_devices.hpp: only the benchmark build has them), every device on, and each one off in "
        f"turn, {rounds} alternating rounds. Whole processes, start-up included, divided by 10,000. Every device "
        f"on: {'; '.join(base)}. A device's saving is the median CPU time with it off minus that with every "
        "device on, per case (for the two prices, what switching them off saves is what they cost); the ratios are "
        "medians over the rounds of each round's off / on.\n\n"
        + _table(header, rows) + "\n"
    )
