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


def batch_entities(kelda, source, scratch):
    """The entities of `kelda --resolve --format=json` on the source, or a
    string saying why there are none."""
    out = os.path.join(scratch, "kelda.json")
    done = subprocess.run([kelda, "-q", "--no-config", "-d", "fpc", "--resolve",
                           "--format=json", "-o", out, source],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode not in (0, 1):
        return f"kelda ended with status {done.returncode}"
    with open(out, encoding="utf-8") as f:
        return json.load(f)["entities"]


class Totals:
    """compare.py's figures summed over programs, with the first differences."""

    def __init__(self):
        self.kinds = collections.defaultdict(lambda: [0, 0, 0, 0])
        self.differences = []
        self.kind_faults = 0
        self.measured = 0

    def add(self, path, judged, entities, source_lines):
        """Compares one program's entities; returns its figures by kind."""
        report = io.StringIO()
        compare.compare(judged, entities, source_lines, report)
        text = report.getvalue()
        self.measured += 1
        rows = figures(text)
        for kind, counts in rows.items():
            if kind == "all":
                continue
            for i, value in enumerate(counts):
                self.kinds[kind][i] += value
        for line in text.splitlines():
            if line.startswith("kinds that do not map:"):
                self.kind_faults += int(line.split(":")[1])
            if line.startswith("  ") and len(self.differences) < compare.SHOWN_DIFFERENCES:
                self.differences.append(f"{path}:{line.strip()}")
        return rows

    def all(self):
        return [sum(counts[i] for counts in self.kinds.values()) for i in range(4)]

    def report(self, out=sys.stdout):
        """Prints the figures; returns whether the targets hold."""
        print(f"{self.measured} programs", file=out)
        print(f"{'kind':16} {'precision':>20} {'recall':>20}", file=out)
        for kind in sorted(self.kinds):
            a, j, f, e = self.kinds[kind]
            print(f"{kind:16} {a:6}/{j:<6} {compare.percent(a, j):5.1f}%"
                  f" {f:6}/{e:<6} {compare.percent(f, e):5.1f}%", file=out)
        a, j, f, e = self.all()
        precision, recall = compare.percent(a, j), compare.percent(f, e)
        print(f"{'all':16} {a:6}/{j:<6} {precision:5.2f}% {f:6}/{e:<6} {recall:5.2f}%",
              file=out)
        print(f"kinds that do not map: {self.kind_faults}", file=out)
        if self.differences:
            print("first differences:", file=out)
            for line in self.differences[:compare.SHOWN_DIFFERENCES]:
                print("  " + line, file=out)
        return (precision >= compare.PRECISION_TARGET and recall >= compare.RECALL_TARGET
                and self.kind_faults == 0 and self.measured > 0)


def source_lines_of(source):
    with open(source, "rb") as f:
        return f.read().split(b"\n")


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    kelda, judge = argv[1:]
    totals = Totals()
    with tempfile.TemporaryDirectory() as scratch:
        for path, opts in sweep.programs():
            path_, lines = sweep.run(judge, path, opts, scratch)
            if lines is None:
                continue
            source = os.path.join(sweep.FPCSRC, path)
            entities = batch_entities(kelda, source, scratch)
            if isinstance(entities, str):
                totals.differences.append(f"{path}: {entities}")
                continue
            judged = compare.Judge(io.StringIO(lines), compare.same_file(source))
            totals.add(path, judged, entities, source_lines_of(source))
    return 0 if totals.report() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
