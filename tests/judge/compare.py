#!/usr/bin/env python3
"""Measures a resolved cross-reference of one source against the judge.

    compare.py JUDGE_LINES RESOLVED_JSON SOURCE

JUDGE_LINES is what the judge printed for a compile of SOURCE; RESOLVED_JSON
holds an "entities" array, each entity with "id", "name", "qualified_name",
"kind", "parent", "line", "column" (its declaration) and "occurrences", each
with "line", "column" (1-based, in bytes) and "role", and "file" where the
place is in an include file (such places are left out: the judge's lines are
about SOURCE). An entity without a declaration line (an unresolved or
external name) ties nothing.

- Precision: of the occurrences tied to a declaration in SOURCE at a place
  where the judge records something (a reference, a declaration or a
  routine's heading), the share the judge ties to the same declaration.
  Places where the judge records nothing (code it did not compile, say) are
  counted apart.
- Recall: of the judge's references in SOURCE that start on the name they
  refer to and lead to a declaration in SOURCE, the share tied to it.
- Kinds: an entity declared where the judge declares something has a kind
  that maps to the judge's.

All overloads of a routine are one declaration to the judge, so a tie to
any of their headings counts as a tie to it. Prints the figures per kind of
the judge and the first ten differences; exits 1 below the targets or on a
kind that does not map.
"""

import collections
import json
import os
import re
import sys

PRECISION_TARGET = 99.5
RECALL_TARGET = 95.0
SHOWN_DIFFERENCES = 10

# The judge's symbol types each kind of entity may stand for.
KINDS = {
    "unit": {"unitsym", "namespacesym"},
    "program": {"unitsym"},
    "type": {"typesym"},
    "type parameter": {"typesym"},
    "constant": {"constsym"},
    "resource string": {"constsym"},
    "enumeration value": {"enumsym"},
    "variable": {"staticvarsym", "localvarsym", "absolutevarsym"},
    "typed constant": {"staticvarsym", "localvarsym"},
    "result": {"absolutevarsym", "localvarsym"},
    "field": {"fieldvarsym", "staticvarsym"},
    "property": {"propertysym"},
    "procedure": {"procsym"},
    "function": {"procsym"},
    "method": {"procsym"},
    "constructor": {"procsym"},
    "destructor": {"procsym"},
    "operator": {"procsym"},
    "parameter": {"paravarsym"},
    "label": {"labelsym"},
}

IDENT_CHAR = re.compile(rb"[A-Za-z0-9_]")


class Judge:
    """The judge's lines about one file, keyed by position."""

    def __init__(self, lines, is_source):
        self.decls = {}      # position -> (kind, name) declared there
        self.canonical = {}  # heading position -> its procsym's position
        self.refs = {}       # position -> set of declaration positions
        self.ref_names = {}  # position -> (kind, name) of a reference there
        for row in lines:
            cols = row.rstrip("\n").split("\t")
            if len(cols) < 7:
                continue
            what, path, pos = cols[0], cols[1], (int(cols[2]), int(cols[3]))
            kind, name = cols[4], cols[5]
            if what == "decl" and is_source(path):
                self.decls.setdefault(pos, (kind, name))
            elif what in ("heading", "ref") and len(cols) >= 9 and is_source(cols[6]):
                decl = (int(cols[7]), int(cols[8]))
                if what == "heading" and is_source(path):
                    self.canonical[pos] = decl
                    self.decls.setdefault(pos, (kind, name))
                elif what == "ref" and is_source(path):
                    self.refs.setdefault(pos, set()).add(decl)
                    self.ref_names.setdefault(pos, (kind, name))

    def declaration(self, pos):
        return self.canonical.get(pos, pos)

    def kind_of(self, decl):
        return self.decls.get(decl, ("?", "?"))[0]


def same_file(source):
    real = os.path.realpath(source)
    base = os.path.basename(source)

    def is_source(path):
        if os.path.dirname(path):
            return os.path.realpath(path) == real
        return path == base

    return is_source


def starts_on(source_lines, pos, name):
    line, column = pos
    if not 1 <= line <= len(source_lines):
        return False
    text = source_lines[line - 1]
    start = column - 1
    if text[start:start + len(name)].lower() != name.lower().encode():
        return False
    before = text[start - 1:start] if start > 0 else b""
    after = text[start + len(name):start + len(name) + 1]
    return not IDENT_CHAR.match(before) and not IDENT_CHAR.match(after)


def percent(part, whole):
    return 100.0 * part / whole if whole else 100.0


def compare(judge, entities, source_lines, out):
    """Prints the figures and differences; returns whether the targets hold."""
    by_id = {e["id"]: e for e in entities}
    differences = []
    tied = {}  # position -> declaration, for every tied occurrence
    agree = collections.Counter()
    judged = collections.Counter()
    silent = 0
    kind_faults = 0

    for entity in entities:
        if not entity.get("line"):
            continue
        # Only a routine's heading stands for its procsym: a function's
        # Result is declared at the same place as its body's heading.
        # A declaration in an include file is no place of SOURCE, whose
        # places alone the judge's lines are about.
        in_source = "file" not in entity
        place = (entity["line"], entity["column"]) if in_source else ("include", entity["id"])
        decl = judge.declaration(place) if "procsym" in KINDS.get(entity["kind"], ()) else place
        label = entity.get("qualified_name") or entity["name"]
        if in_source and decl in judge.decls:
            want = judge.kind_of(decl)
            # A function's Result lies at its heading, where the compiler
            # also declares the function.
            if want not in KINDS.get(entity["kind"], set()) and not (
                    entity["kind"] == "result" and want == "procsym"):
                kind_faults += 1
                differences.append(f"{decl[0]}:{decl[1]}: {label} is a {entity['kind']},"
                                   f" the compiler's {want}")
        for occ in entity.get("occurrences", []):
            if "file" in occ:
                continue
            pos = (occ["line"], occ["column"])
            tied[pos] = decl
            if pos in judge.refs:
                kind = judge.kind_of(decl)
                judged[kind] += 1
                if decl in judge.refs[pos]:
                    agree[kind] += 1
                else:
                    other = sorted(judge.refs[pos])[0]
                    differences.append(f"{pos[0]}:{pos[1]}: {label} declared at {decl[0]}:{decl[1]},"
                                       f" the compiler's at {other[0]}:{other[1]}")
            elif pos in judge.decls:
                kind = judge.kind_of(judge.declaration(pos))
                judged[kind] += 1
                if judge.declaration(pos) == decl:
                    agree[kind] += 1
                else:
                    differences.append(f"{pos[0]}:{pos[1]}: {label} declared at {decl[0]}:{decl[1]},"
                                       f" the compiler declares something here")
            else:
                silent += 1

    found = collections.Counter()
    expected = collections.Counter()
    for pos, decls in sorted(judge.refs.items()):
        kind, name = judge.ref_names[pos]
        if not starts_on(source_lines, pos, name):
            continue
        for decl in decls:
            if decl not in judge.decls:
                continue
            expected[kind] += 1
            if tied.get(pos) == decl:
                found[kind] += 1
            else:
                what = "nothing" if pos not in tied else f"{tied[pos][0]}:{tied[pos][1]}"
                differences.append(f"{pos[0]}:{pos[1]}: {name} is the compiler's {kind} declared"
                                   f" at {decl[0]}:{decl[1]}, tied to {what}")

    print(f"{'kind':16} {'precision':>20} {'recall':>20}", file=out)
    for kind in sorted(set(judged) | set(expected)):
        print(f"{kind:16} {agree[kind]:6}/{judged[kind]:<6} {percent(agree[kind], judged[kind]):5.1f}%"
              f" {found[kind]:6}/{expected[kind]:<6} {percent(found[kind], expected[kind]):5.1f}%",
              file=out)
    precision = percent(sum(agree.values()), sum(judged.values()))
    recall = percent(sum(found.values()), sum(expected.values()))
    print(f"{'all':16} {sum(agree.values()):6}/{sum(judged.values()):<6} {precision:5.1f}%"
          f" {sum(found.values()):6}/{sum(expected.values()):<6} {recall:5.1f}%", file=out)
    print(f"occurrences where the compiler records nothing: {silent}", file=out)
    print(f"kinds that do not map: {kind_faults}", file=out)
    if differences:
        print(f"first differences of {len(differences)}:", file=out)
        for line in differences[:SHOWN_DIFFERENCES]:
            print("  " + line, file=out)
    # Entities may name parents that are not in the array; nothing checks
    # them here, but a dangling one is worth saying.
    for entity in entities:
        parent = entity.get("parent")
        if parent is not None and parent not in by_id:
            print(f"entity {entity['id']} names a parent {parent} that is not there", file=out)
    return precision >= PRECISION_TARGET and recall >= RECALL_TARGET and kind_faults == 0


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    lines_path, json_path, source = argv[1:]
    with open(lines_path, encoding="utf-8", errors="surrogateescape") as f:
        judge = Judge(f, same_file(source))
    with open(json_path, encoding="utf-8") as f:
        entities = json.load(f)["entities"]
    with open(source, "rb") as f:
        source_lines = f.read().split(b"\n")
    return 0 if compare(judge, entities, source_lines, sys.stdout) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
