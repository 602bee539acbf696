#!/usr/bin/env python3
"""KELDA's resolved names across files, measured against the judge.

    units_sweep.py KELDA JUDGE [--jobs N]

Runs the judge and `kelda -d fpc --resolve --format=json` on every program
of programs.tsv that compiles, KELDA with the unit path and include
directories that the compiler's own unit path names in Free Pascal's
sources (rtl/objpas, rtl/unix, rtl/linux, rtl/inc, packages/*/src ...).

- Recall: of the judge's references in the program that start on the name
  they refer to and lead to a declaration in a file KELDA read (the program
  itself, or a file of its document's "unit_files"), the share tied to it.
- Precision: of the occurrences KELDA ties to a declaration at a place
  where the judge records a reference, the share the judge ties to the
  same one. A declaration in another file is its file's name, line and
  column; the judge knows another unit's routines by their first overload
  only, so a tie to a routine of the same name in the same file counts.

Prints both over the program's own declarations and over the other files'
per kind of the judge, and the first ten differences; exits 1 below
precision 99.5% or recall 90% over all.
"""

import argparse
import collections
import concurrent.futures
import glob
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compare  # noqa: E402
import sweep  # noqa: E402

PRECISION_TARGET = 99.5
RECALL_TARGET = 90.0


def unit_path():
    """The source directories of the units the compiler's unit path holds."""
    rtl = os.path.join(sweep.FPCSRC, "rtl")
    dirs = [os.path.join(rtl, d) for d in (
        "linux", "linux/x86_64", "unix", "x86_64", "inc", "objpas", "objpas/sysutils",
        "objpas/classes")]
    for src in sorted(glob.glob(os.path.join(sweep.FPCSRC, "packages/*/src"))):
        dirs.append(src)
        for sub in ("unix", "linux", "inc"):
            if os.path.isdir(os.path.join(src, sub)):
                dirs.append(os.path.join(src, sub))
    return [d for d in dirs if os.path.isdir(d)]


def key(path, line, column):
    return (os.path.basename(path), int(line), int(column))


def measure(kelda, judge, path, opts, scratch, units):
    program, lines = sweep.run(judge, path, opts, scratch)
    if lines is None:
        return None
    source = os.path.join(sweep.FPCSRC, path)
    here = os.path.dirname(source)
    out = os.path.join(scratch, path.replace("/", "_"), "kelda.json")
    command = [kelda, "-q", "--no-warnings", "--no-config", "-d", "fpc", "--resolve",
               "--format=json", "-o", out, "-I", here, "--unit-path=" + here]
    for d in units:
        command += ["-I", d, "--unit-path=" + d]
    for opt in opts:
        # The program's own options name its defines and its directories.
        if opt.startswith("-d") and len(opt) > 2:
            command += ["-D", opt[2:]]
        elif opt.startswith(("-Fu", "-Fi")) and len(opt) > 3:
            d = opt[3:] if os.path.isabs(opt[3:]) else os.path.join(here, opt[3:])
            command += ["-I", d, "--unit-path=" + d]
        elif opt.startswith("-M") and len(opt) > 2:
            command += ["--mode", opt[2:].lower()]
    command.append(source)
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    result = {"path": path, "status": done.returncode}
    if done.returncode not in (0, 1):
        return result
    with open(out, encoding="utf-8") as f:
        document = json.load(f)
    with open(source, "rb") as f:
        source_lines = f.read().split(b"\n")
    is_source = compare.same_file(source)
    read = {os.path.basename(f) for f in document.get("unit_files", [])}
    entities = document["entities"]

    # The judge's references in the program, each to its declaration's key.
    refs = {}
    for row in lines.splitlines():
        cols = row.split("\t")
        if len(cols) < 9 or cols[0] != "ref" or not is_source(cols[1]):
            continue
        pos = (int(cols[2]), int(cols[3]))
        own = is_source(cols[6])
        decl = ("", int(cols[7]), int(cols[8])) if own else key(cols[6], cols[7], cols[8])
        refs.setdefault(pos, []).append((decl, cols[4], cols[5], own))

    judged = compare.Judge(io_lines(lines), is_source)
    tied = {}  # position -> (key, entity)
    for e in entities:
        if not e.get("line"):
            continue
        if e.get("file"):
            decl = key(e["file"], e["line"], e["column"])
        else:
            place = (e["line"], e["column"])
            if "procsym" in compare.KINDS.get(e["kind"], ()):
                place = judged.declaration(place)
            decl = ("",) + tuple(place)
        for o in e.get("occurrences", []):
            tied[(o["line"], o["column"])] = (decl, e)

    counts = collections.defaultdict(lambda: [0, 0, 0, 0])
    differences = []
    for pos, (decl, e) in tied.items():
        if pos not in refs:
            continue
        where = "own" if decl[0] == "" else "other"
        kind = refs[pos][0][1]
        c = counts[(where, kind)]
        c[1] += 1
        wanted = [r[0] for r in refs[pos]]
        same_routine = kind == "procsym" and decl[0] != "" and any(
            r[0][0] == decl[0] and r[2].lower() == e["name"].lower() for r in refs[pos])
        if decl in wanted or same_routine:
            c[0] += 1
        else:
            differences.append(f"{path}:{pos[0]}:{pos[1]}: {e['qualified_name']} tied to"
                               f" {fmt(decl)}, the compiler's {fmt(wanted[0])}")
    for pos, found in sorted(refs.items()):
        for decl, kind, name, own in found:
            if not compare.starts_on(source_lines, pos, name):
                continue
            if not own and decl[0] not in read:
                continue
            if own and (decl[1], decl[2]) not in judged.decls:
                continue
            c = counts[("own" if own else "other", kind)]
            c[3] += 1
            mine = tied.get(pos)
            ok = mine is not None and (mine[0] == decl or (
                kind == "procsym" and not own and mine[0][0] == decl[0]
                and mine[1]["name"].lower() == name.lower()))
            if ok:
                c[2] += 1
            elif not own:
                differences.append(f"{path}:{pos[0]}:{pos[1]}: {name} is the compiler's {kind}"
                                   f" at {fmt(decl)}, tied to"
                                   f" {fmt(mine[0]) if mine else 'nothing'}")
    result["counts"] = dict(counts)
    result["differences"] = differences
    return result


def io_lines(text):
    return text.splitlines(keepends=True)


def fmt(decl):
    return f"{decl[0] or 'itself'}:{decl[1]}:{decl[2]}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kelda")
    ap.add_argument("judge")
    ap.add_argument("--jobs", type=int, default=3)
    args = ap.parse_args()
    units = unit_path()
    totals = collections.defaultdict(lambda: [0, 0, 0, 0])
    differences = []
    measured = 0
    with tempfile.TemporaryDirectory() as scratch, \
            concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        jobs = [pool.submit(measure, args.kelda, args.judge, p, o, scratch, units)
                for p, o in sweep.programs()]
        for job in jobs:
            result = job.result()
            if result is None:
                continue
            if "counts" not in result:
                differences.append(f"{result['path']}: kelda ended with status {result['status']}")
                continue
            measured += 1
            for k, c in result["counts"].items():
                totals[k] = [x + y for x, y in zip(totals[k], c)]
            differences.extend(result["differences"])

    print(f"{measured} programs, {len(units)} unit directories")
    print(f"{'where':6} {'kind':16} {'precision':>20} {'recall':>20}")
    sums = collections.defaultdict(lambda: [0, 0, 0, 0])
    for (where, kind) in sorted(totals):
        a, j, f, e = totals[(where, kind)]
        for s in (where, "all"):
            sums[s] = [x + y for x, y in zip(sums[s], totals[(where, kind)])]
        print(f"{where:6} {kind:16} {a:6}/{j:<6} {compare.percent(a, j):5.1f}%"
              f" {f:6}/{e:<6} {compare.percent(f, e):5.1f}%")
    for s in ("own", "other", "all"):
        a, j, f, e = sums[s]
        print(f"{s:6} {'all':16} {a:6}/{j:<6} {compare.percent(a, j):5.2f}%"
              f" {f:6}/{e:<6} {compare.percent(f, e):5.2f}%")
    a, j, f, e = sums["all"]
    precision, recall = compare.percent(a, j), compare.percent(f, e)
    if differences:
        print(f"first differences of {len(differences)}:")
        for line in differences[:compare.SHOWN_DIFFERENCES]:
            print("  " + line)
    good = precision >= PRECISION_TARGET and recall >= RECALL_TARGET and measured > 0
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
