#!/usr/bin/env python3
"""compare.py on the judge's golden lines of two fixtures and resolved
cross-references written by hand."""

import copy
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compare  # noqa: E402


def entity(id_, name, kind, decl, *uses, parent=None):
    occurrences = [{"line": decl[0], "column": decl[1], "role": "declaration"}]
    occurrences += [{"line": line, "column": column, "role": "read"} for line, column in uses]
    return {"id": id_, "name": name, "qualified_name": name, "kind": kind, "parent": parent,
            "line": decl[0], "column": decl[1], "occurrences": occurrences}


# Every name of fixtures/shadow.pp tied as the compiler ties it.
SHADOW = [
    entity(1, "shadow", "program", (1, 9)),
    entity(2, "TColor", "type", (4, 12), (8, 6)),
    entity(3, "Red", "enumeration value", (4, 13)),
    entity(4, "Green", "enumeration value", (4, 18), (29, 8)),
    entity(5, "Blue", "enumeration value", (4, 25)),
    entity(6, "X", "variable", (7, 3), (28, 3), (30, 9), (31, 11)),
    entity(7, "C", "variable", (8, 3), (29, 3), (31, 18)),
    entity(8, "Outer", "procedure", (10, 11), (30, 3)),
    entity(9, "Outer.X", "parameter", (10, 17), (23, 8), parent=8),
    entity(10, "Outer.Y", "variable", (12, 3), (18, 10), (19, 5), (23, 3), parent=8),
    entity(11, "Outer.Inner", "procedure", (14, 13), (24, 3), parent=8),
    entity(12, "Outer.Inner.X", "variable", (16, 5), (18, 5), (19, 10), parent=11),
    {"id": 13, "name": "WriteLn", "kind": "external", "occurrences": [
        {"line": 31, "column": 3, "role": "call"}]},
]


def run(fixture, entities):
    with open(os.path.join(HERE, "golden", fixture + ".txt"), encoding="utf-8") as f:
        judge = compare.Judge(f, compare.same_file(fixture + ".pp"))
    with open(os.path.join(HERE, "fixtures", fixture + ".pp"), "rb") as f:
        source_lines = f.read().split(b"\n")
    out = io.StringIO()
    ok = compare.compare(judge, entities, source_lines, out)
    return ok, out.getvalue()


def figure(report, kind):
    """The precision and recall percentages of KIND's row."""
    row = next(line for line in report.splitlines() if line.split()[0] == kind)
    cells = row.split()
    return float(cells[2].rstrip("%")), float(cells[4].rstrip("%"))


class Compare(unittest.TestCase):
    def test_ties_as_the_compiler_ties_meet_the_targets(self):
        ok, report = run("shadow", SHADOW)
        self.assertTrue(ok, report)
        self.assertEqual(figure(report, "all"), (100.0, 100.0))
        # Declarations are judged too; the program's name is the one place
        # the compiler records nothing, and its references to System count
        # for neither figure.
        self.assertIn("occurrences where the compiler records nothing: 1", report)
        self.assertIn("all                  26/26", report)
        self.assertIn("localvarsym", report)

    def test_faults_fall_below_a_target_and_are_shown(self):
        cases = {
            # The inner X's read tied to the global X: a wrong link.
            "wrong tie": (lambda es: (es[11]["occurrences"].pop(1),
                                      es[5]["occurrences"].append({"line": 18, "column": 5,
                                                                   "role": "read"})),
                          "18:5: X declared at 7:3, the compiler's at 16:5"),
            # Y's uses left unresolved: the compiler's references are missed.
            "missed": (lambda es: es[9].update(occurrences=es[9]["occurrences"][:1]),
                       "18:10: Y is the compiler's localvarsym declared at 12:3, tied to nothing"),
            # A parameter listed as a variable.
            "kind": (lambda es: es[8].update(kind="variable"),
                     "10:17: Outer.X is a variable, the compiler's paravarsym"),
        }
        for name, (spoil, difference) in cases.items():
            with self.subTest(name):
                entities = copy.deepcopy(SHADOW)
                spoil(entities)
                ok, report = run("shadow", entities)
                self.assertFalse(ok, report)
                self.assertIn(difference, report)

    def test_a_tie_to_any_overload_is_a_tie_to_the_compilers_routine(self):
        entities = [
            entity(1, "Twice", "function", (5, 10), (19, 9)),
            entity(2, "Twice", "function", (10, 10), (26, 8)),
        ]
        ok, report = run("overloads", entities)
        self.assertIn("procsym", report)
        precision, recall = figure(report, "procsym")
        self.assertEqual(precision, 100.0, report)
        self.assertLess(recall, 100.0, report)  # Later and Sooner stay untied

    def test_places_in_include_files_are_left_out(self):
        entities = copy.deepcopy(SHADOW)
        # Places of an include file that fall where the source has others:
        # neither a kind fault nor a wrong tie.
        included = entity(14, "Other", "label", (10, 17), (18, 5))
        included["file"] = "other.inc"
        for occ in included["occurrences"]:
            occ["file"] = "other.inc"
        entities.append(included)
        ok, report = run("shadow", entities)
        self.assertTrue(ok, report)
        self.assertEqual(figure(report, "all"), (100.0, 100.0))
        self.assertIn("kinds that do not map: 0", report)

    def test_command_line(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "shadow.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump({"entities": SHADOW}, f)
            lines = os.path.join(HERE, "golden", "shadow.txt")
            source = os.path.join(HERE, "fixtures", "shadow.pp")
            good = subprocess.run([sys.executable, os.path.join(HERE, "compare.py"), lines, path,
                                   source], capture_output=True, text=True)
            self.assertEqual(good.returncode, 0, good.stdout + good.stderr)
            spoilt = copy.deepcopy(SHADOW)
            spoilt[9]["occurrences"] = spoilt[9]["occurrences"][:1]
            with open(path, "w", encoding="utf-8") as f:
                json.dump({"entities": spoilt}, f)
            bad = subprocess.run([sys.executable, os.path.join(HERE, "compare.py"), lines, path,
                                  source], capture_output=True, text=True)
            self.assertEqual(bad.returncode, 1, bad.stdout + bad.stderr)
            self.assertIn("first differences", bad.stdout)


if __name__ == "__main__":
    unittest.main()
