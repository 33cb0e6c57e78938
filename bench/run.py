#!/usr/bin/env python3
"""Benchmark of whole listsync runs on generated datasets.

For each size (quarter, half, full) it generates a dataset and runs, in
interleaved rounds (at least 30), listsync on it without a terminal (a
session of its own, answers piped on standard input) and cat copying the
same four input files to one output file, each timed by its CPU time (user +
sys) from wait4. A shared machine only ever adds time, so the least time of
the rounds counts, for the run and for cat alike: the ratio that the targets
name is the run's least over cat's least; the median of the per-round ratios
(each round's run over the same round's cat) stands beside it. The run's
write() calls come from the kernel's I/O accounting and its peak memory
(max RSS) from GNU time in one further run. It prints the ratios that the
targets name: full run / cat, full / half, the full run's max RSS and its
write() calls; checks that the run changed no entry line (the dataset's list
already holds the database's values); and compares the SHA-256 of each
run's listsync.out (also of a full run with 10% new entries) with the one
that the datasets have always given.

Usage: run.py BUILD_DIR [--rounds N] [--no-new] [--keep DIR]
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
TARGET_CAT_RATIO = 4.5
GOAL_CAT_RATIO = 4.0
TARGET_GROWTH = 2.1
TARGET_RSS_KIB = 8 * 1024
TARGET_WRITES = 2000
MIN_ROUNDS = 30
NEW_ROUNDS = 5

# The SHA-256 of listsync.out on each generated dataset (seed 1): a change of
# speed leaves every byte of the output as it is.
EXPECTED_SHA256 = {
    "quarter": "877a086b725709be54cbf8c46ec0bf841abf0193cd8ab47f3034067f248b7e26",
    "half": "c0e4b19ed6e005a2bf3ce4b08802acc1548515cf86f18afa7f6dd4eb183d19e7",
    "full": "314172bfeb2960a432bdd6a09c96a84de5191e4639b01db956cf4e0de4a10180",
    "full-new": "01a2e36d6385fbf821a7f8376908900749bd4f2d564fe2e1eeceea402a794519",
}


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
    for name in ("listsync.out", "listsync.idx", "listsync.tmp", "listsync.log"):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            os.remove(path)


def run_listsync(build, folder, keys):
    """The CPU time and write() calls of one run, started straight from here
    in a session of its own (no terminal), so that no wrapper's time is
    counted."""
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


def run_cat(folder):
    """The CPU time of one copy of the four inputs to a file."""
    target = os.path.join(folder, "cat.out")
    with open(target, "wb") as out:
        cpu, _, code, _ = measure(["cat"] + input_files(folder), folder, stdout=out)
    if code != 0:
        sys.exit("cat failed")
    os.remove(target)
    return cpu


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


class Series:
    """The CPU times of one dataset's rounds, the run's and cat's in pairs."""

    def __init__(self):
        self.runs = []
        self.cats = []
        self.writes = None

    def add(self, run, cat):
        self.runs.append(run)
        self.cats.append(cat)

    def least(self):
        return min(self.runs)

    def ratio(self):
        """The run's least time over cat's least."""
        return min(self.runs) / min(self.cats)

    def median_ratio(self):
        """The median of the per-round ratios."""
        return statistics.median(r / c for r, c in zip(self.runs, self.cats) if c > 0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--rounds", type=int, default=40,
                    help=f"interleaved rounds, at least {MIN_ROUNDS} (default 40)")
    ap.add_argument("--no-new", action="store_true",
                    help="leave out the extra run with 10%% new entries")
    ap.add_argument("--keep", help="generate into this folder and keep it")
    args = ap.parse_args()
    if args.rounds < MIN_ROUNDS:
        sys.exit(f"--rounds: at least {MIN_ROUNDS}, so that the least times are those of a "
                 "quiet moment of the machine")
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix="listsync_bench_")
    try:
        folders = {}
        for size in SIZES:
            folders[size] = os.path.join(work, size)
            generate(build, size, folders[size])
        # Rounds over all sizes, each run followed by cat on the same files,
        # so that both meet the same moments of a shared machine.
        series = {size: Series() for size in SIZES}
        for _ in range(args.rounds):
            for size in SIZES:
                cpu, series[size].writes = run_listsync(build, folders[size], b"")
                series[size].add(cpu, run_cat(folders[size]))
        sums = {size: sha256(os.path.join(folders[size], "listsync.out")) for size in SIZES}
        unchanged = entry_lines_unchanged(folders["full"])
        print(f"least CPU time (user + sys) of {args.rounds} interleaved rounds, "
              "each run followed by cat copying its four inputs to a file")
        print(f"{'dataset':<26}{'listsync s':>11}{'median':>8}{'cat s':>8}{'ratio':>7}"
              f"{'median':>8}{'RSS KiB':>9}{'write()':>9}")
        rss = {}
        for size in SIZES:
            s = series[size]
            rss[size] = listsync_rss(build, folders[size], b"")
            print(f"{size:<26}{s.least():>11.4f}{statistics.median(s.runs):>8.4f}"
                  f"{min(s.cats):>8.4f}{s.ratio():>7.2f}{s.median_ratio():>8.2f}"
                  f"{rss[size]:>9}{s.writes or '?':>9}")
        if not args.no_new:
            # New entries bring up the dialog in its new-entry mode; "Q" is the
            # remembered answer "always the database name", given once for
            # each family's new entries.
            folder = os.path.join(work, "full-new")
            generate(build, "full", folder, 0.1)
            s = Series()
            for _ in range(NEW_ROUNDS):
                cpu, s.writes = run_listsync(build, folder, b"QQ")
                s.add(cpu, run_cat(folder))
            sums["full-new"] = sha256(os.path.join(folder, "listsync.out"))
            new_rss = listsync_rss(build, folder, b"QQ")
            print(f"{'full, 10% new (keys QQ)':<26}{s.least():>11.4f}"
                  f"{statistics.median(s.runs):>8.4f}{min(s.cats):>8.4f}{s.ratio():>7.2f}"
                  f"{s.median_ratio():>8.2f}{new_rss:>9}{s.writes or '?':>9}"
                  f"   ({NEW_ROUNDS} rounds)")

        full = series["full"]
        ratio = full.ratio()
        growth = full.least() / series["half"].least()
        checks = [
            (f"full run / cat: {ratio:.2f} x (median {full.median_ratio():.2f})",
             ratio <= TARGET_CAT_RATIO, f"at most {TARGET_CAT_RATIO:g} (goal {GOAL_CAT_RATIO:g})"),
            (f"full / half: {growth:.2f} x", growth <= TARGET_GROWTH, f"at most {TARGET_GROWTH:g}"),
            (f"max RSS of the full run: {rss['full']} KiB", rss["full"] <= TARGET_RSS_KIB,
             f"at most {TARGET_RSS_KIB} KiB"),
            (f"write() calls of the full run: {full.writes}",
             full.writes is not None and full.writes < TARGET_WRITES,
             f"fewer than {TARGET_WRITES:,}"),
        ]
        print()
        for text, ok, target in checks:
            print(f"{text:<46} target {target:<22} {'met' if ok else 'MISSED'}")
        print(f"entry lines of the full run unchanged: {'yes' if unchanged else 'NO'}")
        same = True
        for name, digest in sums.items():
            expected = EXPECTED_SHA256[name]
            same = same and digest == expected
            print(f"sha256 of listsync.out, {name + ':':<9} {digest} "
                  f"{'as always' if digest == expected else 'CHANGED, was ' + expected[:8] + '...'}")
        return 0 if unchanged and same and all(ok for _, ok, _ in checks) else 1
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
