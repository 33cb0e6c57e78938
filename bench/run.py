#!/usr/bin/env python3
"""Benchmark of whole listsync runs on generated datasets.

For each size (quarter, half, full) it generates a dataset, runs listsync on
it without a terminal (a session of its own, answers piped on standard
input) and takes the CPU time (user + sys) of the run from wait4 and its write() calls
from the kernel's I/O accounting, and the peak memory (max RSS) from GNU
time in one further run. In the same run it
takes the CPU time of cat copying the same four input files to one output
file, and prints the ratios that the targets name:
full run / cat, full / half, the full run's max RSS and its write() calls. It also prints the
SHA-256 of the full run's output file and checks that the run changed no
entry line (the dataset's list already holds the database's values).

Usage: run.py BUILD_DIR [--repeat N] [--no-new] [--keep DIR]
"""

import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

SIZES = ["quarter", "half", "full"]
TARGET_CAT_RATIO = 6.0
TARGET_GROWTH = 2.2
TARGET_RSS_KIB = 8 * 1024
TARGET_WRITES = 2000


def write_calls(pid):
    """The write() calls of an ended process that is not yet reaped, from
    the kernel's I/O accounting (None where the system has none)."""
    try:
        with open(f"/proc/{pid}/io") as f:
            for line in f:
                if line.startswith("syscw:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def measure(cmd, cwd, stdin_bytes=b"", stdout=None, new_session=False):
    """Runs cmd and returns (user + sys seconds, max RSS KiB, exit code,
    write() calls)."""
    out = stdout if stdout is not None else subprocess.DEVNULL
    p = subprocess.Popen(cmd, cwd=cwd, stdin=subprocess.PIPE, stdout=out,
                         stderr=subprocess.DEVNULL, start_new_session=new_session)
    try:
        p.stdin.write(stdin_bytes)
    except BrokenPipeError:
        pass
    p.stdin.close()
    # Waited for without reaping first, so that its I/O counts can be read.
    os.waitid(os.P_PID, p.pid, os.WEXITED | os.WNOWAIT)
    writes = write_calls(p.pid)
    _, status, ru = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    return ru.ru_utime + ru.ru_stime, ru.ru_maxrss, p.returncode, writes


def generate(build, size, folder, new_share=0.0):
    os.makedirs(folder, exist_ok=True)
    cmd = [os.path.join(build, "tools", "listsync_gen_dataset"), size, folder]
    if new_share:
        cmd += ["--new", str(new_share)]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def input_files(folder):
    return [os.path.join(folder, n) for n in ("BASE.inf", "BASE.itm", "BASE.grp", "list.lst")]


def clear_run_files(folder):
    for name in ("listsync.out", "listsync.idx", "listsync.tmp"):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            os.remove(path)


def run_listsync(build, folder, keys):
    """The CPU time of one run, started straight from here in a session of
    its own (no terminal), so that no wrapper's time is counted."""
    clear_run_files(folder)
    cpu, _, code, writes = measure([os.path.join(build, "listsync"), "BASE", "list.lst"], folder,
                                   keys, new_session=True)
    if code != 0:
        sys.exit(f"listsync ended with exit code {code} in {folder}")
    return cpu, writes


def listsync_rss(build, folder, keys):
    """The peak memory of one run, from GNU time, which forks listsync from a
    small process (a child forked from this Python process would report
    Python's own peak); setsid -w gives it no terminal. A run of its own, as
    the two wrappers cost some milliseconds of CPU."""
    clear_run_files(folder)
    rss_file = os.path.join(folder, "rss.txt")
    cmd = ["/usr/bin/time", "-f", "%M", "-o", rss_file,
           "setsid", "-w", os.path.join(build, "listsync"), "BASE", "list.lst"]
    _, _, code, _ = measure(cmd, folder, keys)
    if code != 0:
        sys.exit(f"listsync ended with exit code {code} in {folder}")
    with open(rss_file) as f:
        rss = int(f.read().split()[-1])
    os.remove(rss_file)
    return rss


def run_cat(folder, times):
    """The least CPU time of times copies."""
    cpus = []
    target = os.path.join(folder, "cat.out")
    for _ in range(times):
        with open(target, "wb") as out:
            cpu, _, code, _ = measure(["cat"] + input_files(folder), folder, stdout=out)
        if code != 0:
            sys.exit("cat failed")
        cpus.append(cpu)
    os.remove(target)
    return min(cpus)


def entry_lines_unchanged(folder):
    """True when the output is the list with only the run's own additions: the
    two empty lines behind the first stretch and the run report."""
    with open(os.path.join(folder, "list.lst"), "rb") as f:
        listed = f.read().split(b"\r\n")
    with open(os.path.join(folder, "listsync.out"), "rb") as f:
        out = f.read().split(b"\r\n")
    end = listed.index(b";;end of item")
    if listed[-1] == b"":
        listed.pop()
    expected_head = listed[:end] + [b"", b""] + listed[end:]
    return (out[:len(expected_head)] == expected_head and
            out[len(expected_head)].startswith(b"; ---- listsync run report"))


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    # Five rounds: on a shared machine the least of three runs still lands
    # some 10% above the least of many now and then.
    ap.add_argument("--repeat", type=int, default=5,
                    help="runs per size; the least CPU time counts (default 5)")
    ap.add_argument("--no-new", action="store_true",
                    help="leave out the extra run with 10%% new entries")
    ap.add_argument("--keep", help="generate into this folder and keep it")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix="listsync_bench_")
    try:
        results = {}
        folders = {}
        for size in SIZES:
            folders[size] = os.path.join(work, size)
            generate(build, size, folders[size])
        # Rounds over all sizes, so that each size meets the same conditions
        # of a shared machine; the least CPU time of a size's runs counts
        # (interference only ever adds), and likewise for cat.
        runs = {size: [] for size in SIZES}
        cats = {size: [] for size in SIZES}
        writes = {}
        for _ in range(args.repeat):
            for size in SIZES:
                cpu, writes[size] = run_listsync(build, folders[size], b"")
                runs[size].append(cpu)
                cats[size].append(run_cat(folders[size], 3))
        print(f"{'dataset':<28}{'listsync CPU s':>16}{'median':>9}{'max RSS KiB':>13}"
              f"{'write()':>9}{'cat CPU s':>11}{'ratio':>8}")
        for size in SIZES:
            cpu = min(runs[size])
            rss = listsync_rss(build, folders[size], b"")
            cat = min(cats[size])
            results[size] = (cpu, rss, cat, folders[size])
            print(f"{size:<28}{cpu:>16.3f}{statistics.median(runs[size]):>9.3f}{rss:>13}"
                  f"{writes[size] or '?':>9}{cat:>11.4f}{cpu / cat:>8.1f}")
        if not args.no_new:
            # New entries bring up the dialog in its new-entry mode; "Q" is the
            # remembered answer "always the database name", given once for
            # each family's new entries.
            folder = os.path.join(work, "full-new")
            generate(build, "full", folder, 0.1)
            cpu, new_writes = run_listsync(build, folder, b"QQ")
            rss = listsync_rss(build, folder, b"QQ")
            cat = run_cat(folder, 3)
            print(f"{'full, 10% new (keys QQ)':<28}{cpu:>16.3f}{'':>9}{rss:>13}"
                  f"{new_writes or '?':>9}{cat:>11.4f}{cpu / cat:>8.1f}")

        full_cpu, full_rss, full_cat, full_folder = results["full"]
        half_cpu = results["half"][0]
        full_writes = writes["full"]
        checks = [
            (f"full run / cat: {full_cpu / full_cat:.1f} x", full_cpu / full_cat <= TARGET_CAT_RATIO,
             f"at most {TARGET_CAT_RATIO:g}"),
            (f"full / half: {full_cpu / half_cpu:.2f} x", full_cpu / half_cpu <= TARGET_GROWTH,
             f"at most {TARGET_GROWTH:g}"),
            (f"max RSS of the full run: {full_rss} KiB", full_rss <= TARGET_RSS_KIB,
             f"at most {TARGET_RSS_KIB} KiB"),
            (f"write() calls of the full run: {full_writes}",
             full_writes is not None and full_writes < TARGET_WRITES,
             f"fewer than {TARGET_WRITES:,}"),
        ]
        print()
        for text, ok, target in checks:
            print(f"{text:<44} target {target:<18} {'met' if ok else 'MISSED'}")
        unchanged = entry_lines_unchanged(full_folder)
        print(f"entry lines of the full run unchanged: {'yes' if unchanged else 'NO'}")
        print(f"sha256 of the full run's listsync.out: {sha256(os.path.join(full_folder, 'listsync.out'))}")
        return 0 if unchanged and all(ok for _, ok, _ in checks) else 1
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
