#!/usr/bin/env python3
"""The judge over the programs of programs.tsv: how many declarations and
references of each kind lie in the programs' own files, and how many of the
references start exactly on the identifier they name.

    sweep.py JUDGE [--lines DIR] [--jobs N]

Exits 1 when a listed program no longer compiles, so that the list cannot
go stale unnoticed. --lines keeps each program's lines in DIR.
"""

import argparse
import collections
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FPCSRC = os.environ.get("KELDA_FPCSRC", "/usr/share/fpcsrc/3.2.2")
TIME_LIMIT = 60
IDENT_TAIL = re.compile(rb"[A-Za-z0-9_]")
IDENT_START = re.compile(rb"[A-Za-z_]")


def programs():
    with open(os.path.join(HERE, "programs.tsv"), encoding="utf-8") as f:
        for row in f:
            row = row.rstrip("\n")
            if row and not row.startswith("#"):
                path, _, opts = row.partition("\t")
                yield path, opts.split()


def run(judge, path, opts, scratch):
    src = os.path.join(FPCSRC, path)
    out = os.path.join(scratch, path.replace("/", "_"))
    os.makedirs(out, exist_ok=True)
    lines = os.path.join(out, "lines")
    d = os.path.dirname(src)
    cmd = [judge, "--out=" + lines, "-v0", "-s", "-Fu" + d, "-Fi" + d,
           "-FU" + out, "-FE" + out] + opts + [src]
    try:
        status = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                timeout=TIME_LIMIT).returncode
    except subprocess.TimeoutExpired:
        status = "timeout"
    if status != 0:
        return path, None
    with open(lines, encoding="utf-8", errors="surrogateescape") as f:
        return path, f.read()


def on_identifier(source_lines, line, column, name):
    """Whether the identifier NAME starts at LINE, COLUMN (1-based bytes)."""
    if not 1 <= line <= len(source_lines):
        return False
    text = source_lines[line - 1]
    start = column - 1
    word = text[start:start + len(name)]
    if word.lower() != name.lower().encode():
        return False
    after = text[start + len(name):start + len(name) + 1]
    before = text[start - 1:start] if start > 0 else b""
    return not IDENT_TAIL.match(after) and not IDENT_TAIL.match(before)


def on_any_identifier(source_lines, line, column):
    """Whether some identifier starts at LINE, COLUMN."""
    if not 1 <= line <= len(source_lines):
        return False
    text = source_lines[line - 1]
    start = column - 1
    before = text[start - 1:start] if start > 0 else b""
    return bool(IDENT_START.match(text[start:start + 1])) and not IDENT_TAIL.match(before)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("judge")
    ap.add_argument("--lines")
    ap.add_argument("--jobs", type=int, default=4)
    args = ap.parse_args()

    decls = collections.Counter()
    refs = collections.Counter()
    exact = collections.Counter()
    some = collections.Counter()
    failed = []
    listed = list(programs())
    with tempfile.TemporaryDirectory() as scratch, \
            concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        jobs = [pool.submit(run, args.judge, p, o, scratch) for p, o in listed]
        for job in jobs:
            path, text = job.result()
            if text is None:
                failed.append(path)
                continue
            if args.lines:
                target = os.path.join(args.lines, path.replace("/", "_") + ".judge")
                os.makedirs(args.lines, exist_ok=True)
                with open(target, "w", encoding="utf-8", errors="surrogateescape") as f:
                    f.write(text)
            src = os.path.join(FPCSRC, path)
            with open(src, "rb") as f:
                source_lines = f.read().split(b"\n")
            for row in text.splitlines():
                cols = row.split("\t")
                # The program's own file, as it was named to the compiler.
                if len(cols) < 7 or cols[1] != src:
                    continue
                kind = cols[4]
                if cols[0] == "decl":
                    decls[kind] += 1
                elif cols[0] == "ref":
                    refs[kind] += 1
                    line, column = int(cols[2]), int(cols[3])
                    if on_identifier(source_lines, line, column, cols[5]):
                        exact[kind] += 1
                    if on_any_identifier(source_lines, line, column):
                        some[kind] += 1

    print(f"{len(listed) - len(failed)} of {len(listed)} programs compiled")
    print("in the programs' own files; 'on its name': the reference starts on the"
          " name it refers to, 'on a name': on some identifier")
    print(f"{'kind':16} {'decls':>8} {'refs':>8} {'on its name':>14} {'on a name':>14}")

    def share(part, whole):
        return f"{part:7} {100.0 * part / whole:5.1f}%" if whole else f"{part:7}      -"

    decls["all"] = sum(decls.values())
    for counter in (refs, exact, some):
        counter["all"] = sum(counter.values())
    for kind in sorted(set(decls) | set(refs), key=lambda k: (k == "all", k)):
        print(f"{kind:16} {decls[kind]:8} {refs[kind]:8} {share(exact[kind], refs[kind])}"
              f" {share(some[kind], refs[kind])}")
    for path in failed:
        print(f"sweep: {path} no longer compiles", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
