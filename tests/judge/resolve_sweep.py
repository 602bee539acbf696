#!/usr/bin/env python3
"""KELDA's resolved names measured against the judge over programs.tsv.

    resolve_sweep.py KELDA JUDGE

Runs `kelda -d fpc --resolve --format=json` and the judge on every program
of programs.tsv that compiles, compares each with compare.py's rules and
prints the figures per kind of the judge over all of them. Exits 1 below
precision 99.5% or recall 95%, or on a kind that does not map, with the
first ten differences.
"""

import collections
import io
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compare  # noqa: E402
import sweep  # noqa: E402


def figures(text):
    """The per-kind rows of compare's output: kind -> four counts."""
    rows = {}
    for line in text.splitlines():
        cols = line.split()
        if len(cols) == 5 and "/" in cols[1] and "/" in cols[3]:
            agree, judged = map(int, cols[1].split("/"))
            found, expected = map(int, cols[3].split("/"))
            rows[cols[0]] = (agree, judged, found, expected)
    return rows


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    kelda, judge = argv[1:]
    totals = collections.defaultdict(lambda: [0, 0, 0, 0])
    differences = []
    kind_faults = 0
    measured = 0
    with tempfile.TemporaryDirectory() as scratch:
        for path, opts in sweep.programs():
            path_, lines = sweep.run(judge, path, opts, scratch)
            if lines is None:
                continue
            source = os.path.join(sweep.FPCSRC, path)
            out = os.path.join(scratch, "kelda.json")
            done = subprocess.run([kelda, "-q", "--no-config", "-d", "fpc", "--resolve",
                                   "--format=json", "-o", out, source],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if done.returncode not in (0, 1):
                differences.append(f"{path}: kelda ended with status {done.returncode}")
                continue
            with open(out, encoding="utf-8") as f:
                entities = json.load(f)["entities"]
            with open(source, "rb") as f:
                source_lines = f.read().split(b"\n")
            judged = compare.Judge(io.StringIO(lines), compare.same_file(source))
            report = io.StringIO()
            compare.compare(judged, entities, source_lines, report)
            text = report.getvalue()
            measured += 1
            for kind, counts in figures(text).items():
                if kind == "all":
                    continue
                for i, value in enumerate(counts):
                    totals[kind][i] += value
            for line in text.splitlines():
                if line.startswith("kinds that do not map:"):
                    kind_faults += int(line.split(":")[1])
                if line.startswith("  ") and len(differences) < compare.SHOWN_DIFFERENCES:
                    differences.append(f"{path}:{line.strip()}")

    print(f"{measured} programs")
    print(f"{'kind':16} {'precision':>20} {'recall':>20}")
    all_counts = [0, 0, 0, 0]
    for kind in sorted(totals):
        a, j, f, e = totals[kind]
        all_counts = [x + y for x, y in zip(all_counts, totals[kind])]
        print(f"{kind:16} {a:6}/{j:<6} {compare.percent(a, j):5.1f}%"
              f" {f:6}/{e:<6} {compare.percent(f, e):5.1f}%")
    a, j, f, e = all_counts
    precision, recall = compare.percent(a, j), compare.percent(f, e)
    print(f"{'all':16} {a:6}/{j:<6} {precision:5.2f}% {f:6}/{e:<6} {recall:5.2f}%")
    print(f"kinds that do not map: {kind_faults}")
    if differences:
        print("first differences:")
        for line in differences[:compare.SHOWN_DIFFERENCES]:
            print("  " + line)
    good = (precision >= compare.PRECISION_TARGET and recall >= compare.RECALL_TARGET
            and kind_faults == 0 and measured > 0)
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
