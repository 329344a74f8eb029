#!/usr/bin/env python3
"""Records what the benchmark figures depend on: the machine, the tool and
library versions, and the load average at each phase of the run.

usage: record_machine.py FILE start        (writes the machine description)
       record_machine.py FILE phase NAME   (appends the current load to FILE)
       record_machine.py FILE needed LABEL EXECUTABLE
                                           (records the shared libraries it loads)
"""

import datetime
import json
import os
import platform
import subprocess
import sys

PACKAGES = ["g++", "nettle-dev", "libssl-dev", "libgtest-dev", "libbenchmark-dev", "hyperfine", "libncurses-dev"]


def first_line(command):
    try:
        return subprocess.run(command, capture_output=True, text=True, check=False).stdout.splitlines()[0]
    except (OSError, IndexError):
        return "unknown"


def cpu_model():
    with open("/proc/cpuinfo", encoding="utf-8") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown"


def cpu_flags():
    with open("/proc/cpuinfo", encoding="utf-8") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("flags"):
                flags = set(line.split(":", 1)[1].split())
                return sorted(flags & {"sha_ni", "avx2", "avx512f"})
    return []


def memory_gib():
    with open("/proc/meminfo", encoding="utf-8") as meminfo:
        for line in meminfo:
            if line.startswith("MemTotal:"):
                return round(int(line.split()[1]) / (1 << 20), 1)
    return 0


def os_name():
    try:
        with open("/etc/os-release", encoding="utf-8") as release:
            for line in release:
                if line.startswith("PRETTY_NAME="):
                    return line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    return platform.system()


def package_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True,
                            check=False)
    return result.stdout.strip() or "not installed"


def load_average():
    with open("/proc/loadavg", encoding="utf-8") as loadavg:
        return [float(field) for field in loadavg.read().split()[:3]]


def needed_libraries(executable):
    dynamic = subprocess.run(["readelf", "-d", executable], capture_output=True, text=True, check=False).stdout
    return [line.split("[", 1)[1].rstrip("]") for line in dynamic.splitlines() if "(NEEDED)" in line]


def main():
    path, action = sys.argv[1], sys.argv[2]
    if action == "start":
        record = {
            "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
            "cpu": cpu_model(),
            "cpu_flags": cpu_flags(),
            "logical_cpus": os.cpu_count(),
            "memory_gib": memory_gib(),
            "kernel": platform.release(),
            "os": os_name(),
            "compiler": first_line(["g++", "--version"]),
            "packages": {package: package_version(package) for package in PACKAGES},
            "niceness": int(os.environ.get("VORN_BENCH_NICENESS", "0")),
            "phases": [{"phase": "start", "load": load_average()}],
        }
    else:
        with open(path, encoding="utf-8") as existing:
            record = json.load(existing)
        if action == "needed":
            record.setdefault("needed", {})[sys.argv[3]] = needed_libraries(sys.argv[4])
        else:
            record["phases"].append({"phase": sys.argv[3], "load": load_average()})
    with open(path, "w", encoding="utf-8") as output:
        json.dump(record, output, indent=2)


if __name__ == "__main__":
    main()
