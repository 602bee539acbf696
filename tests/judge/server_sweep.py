#!/usr/bin/env python3
"""The language server measured against the judge as the batch run is.

    server_sweep.py KELDA JUDGE

For every program of programs.tsv that compiles, `kelda --lsp` is asked the
definition of each place where the judge records a name that starts there
(a reference, a declaration or a routine's heading) and its hover, which
names the kind of the declaration; what it answers is measured with compare.py's
rules beside `kelda --resolve` on the same source. One server serves the
programs of a directory, with that directory as its workspace. Exits 1 when
the two give other figures, or below resolve_sweep.py's targets.

The server leads to a type's name, where an editor's cursor belongs; the
compiler, and so the batch run, places a type where its definition begins
(`TShape = class`, at `class`). A definition at a type's name counts as one
at the judge's type of that name declared next after it.
"""

import bisect

import collections
import io
import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compare  # noqa: E402
import resolve_sweep  # noqa: E402
import sweep  # noqa: E402

# The hover's first words: "(kind) **qualified name**".
HOVER_KIND = re.compile(r"^\(([^)]*)\) \*\*([^*]*)\*\*")


def units(text):
    """UTF-16 code units of bytes, as the server counts them: a byte that is
    not well-formed UTF-8 is one."""
    return len(text.decode("utf-8", "surrogateescape").encode("utf-16-le", "surrogatepass")) // 2


def bytes_of_units(line, count):
    """The bytes of the line that make up `count` UTF-16 code units."""
    counted, taken = 0, []
    for char in line.decode("utf-8", "surrogateescape"):
        if counted >= count:
            break
        counted += 2 if ord(char) > 0xFFFF else 1
        taken.append(char)
    return len("".join(taken).encode("utf-8", "surrogateescape"))


class Server:
    """kelda --lsp on a workspace, asked in batches: every request of a batch
    is written before the answers are read, as an editor's would be."""

    def __init__(self, kelda, root):
        self.child = subprocess.Popen([kelda, "--lsp"], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.next_id = 0
        self.ask([("initialize", {"rootUri": "file://" + root, "capabilities": {},
                                  "initializationOptions": {"dialect": "fpc"}})])
        self.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})

    def send(self, message):
        body = json.dumps(message).encode()
        self.child.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def receive(self):
        length = None
        while True:
            line = self.child.stdout.readline()
            if not line:
                raise SystemExit("kelda --lsp ended during the sweep")
            if line == b"\r\n":
                break
            name, _, value = line.decode().partition(":")
            if name.lower() == "content-length":
                length = int(value)
        return json.loads(self.child.stdout.read(length))

    def ask(self, requests):
        """The results of (method, params) requests, in their order; None for
        an error."""
        ids = []
        for method, params in requests:
            self.next_id += 1
            ids.append(self.next_id)
            self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        self.child.stdin.flush()
        answers = {}
        while len(answers) < len(ids):
            message = self.receive()
            if "method" not in message and message.get("id") in ids:
                answers[message["id"]] = message.get("result")
        return [answers[i] for i in ids]

    def close(self):
        self.ask([("shutdown", None)])
        self.send({"jsonrpc": "2.0", "method": "exit"})
        self.child.stdin.close()
        self.child.wait(timeout=60)


def named_places(judged, source_lines):
    """The places in the source where the judge records a name that starts
    there, each once, in order."""
    places = set()
    for pos, (_, name) in judged.ref_names.items():
        if compare.starts_on(source_lines, pos, name):
            places.add(pos)
    for pos, (_, name) in judged.decls.items():
        if compare.starts_on(source_lines, pos, name):
            places.add(pos)
    return sorted(places)


def judges_place(judged, place, kind, source_lines):
    """The judge's place of the declaration the server answers at `place`:
    for a type, the judge's type of its name declared next."""
    if kind not in ("type", "type parameter"):
        return place
    line = source_lines[place[0] - 1]
    name = re.match(rb"[A-Za-z0-9_]*", line[place[1] - 1:]).group().decode().lower()
    decls = sorted(judged.decls)
    at = bisect.bisect_left(decls, place)
    for later in decls[at:at + 8]:
        declared_kind, declared = judged.decls[later]
        if declared_kind == "typesym" and declared.lower() == name:
            return later
    return place


def server_entities(server, source, source_lines, places, judged):
    """Entities as compare.py takes them, built from the server's answers:
    one for each declaration in the source that a place's definition leads
    to, of the kind its hover names, with those places as occurrences."""
    uri = "file://" + urllib.parse.quote(source)
    document = {"uri": uri}

    def position(line, column):
        return {"line": line - 1, "character": units(source_lines[line - 1][:column - 1])}

    asks = [{"textDocument": document, "position": position(*place)} for place in places]
    answers = server.ask([("textDocument/definition", params) for params in asks])
    # Two declarations may share a place (a function and its Result, at its
    # heading): the hover's kind and name tell them apart.
    hovers = server.ask([("textDocument/hover", params) for params in asks])
    tied = collections.defaultdict(list)
    for place, answer, hover in zip(places, answers, hovers):
        if isinstance(answer, list):
            answer = answer[0] if len(answer) == 1 else None
        if not answer or urllib.parse.unquote(answer["uri"]) != "file://" + source:
            continue
        start = answer["range"]["start"]
        line = start["line"] + 1
        column = bytes_of_units(source_lines[line - 1], start["character"]) + 1
        found = HOVER_KIND.match(hover["contents"]["value"]) if hover else None
        kind, name = found.groups() if found else ("?", "?")
        tied[(line, column, kind, name)].append(place)
    entities = []
    for number, (line, column, kind, name) in enumerate(sorted(tied)):
        declaration = judges_place(judged, (line, column), kind, source_lines)
        entities.append({"id": number, "name": name.split(".")[-1], "qualified_name": name,
                         "kind": kind, "parent": None, "line": declaration[0],
                         "column": declaration[1],
                         "occurrences": [{"line": at[0], "column": at[1], "role": "?"}
                                         for at in tied[(line, column, kind, name)]]})
    return entities


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    kelda, judge = argv[1:]
    batch, served = resolve_sweep.Totals(), resolve_sweep.Totals()
    unequal = []
    by_directory = collections.defaultdict(list)
    for path, opts in sweep.programs():
        by_directory[os.path.dirname(path)].append((path, opts))
    with tempfile.TemporaryDirectory() as scratch:
        for directory, programs in sorted(by_directory.items()):
            server = Server(kelda, os.path.join(sweep.FPCSRC, directory))
            for path, opts in programs:
                _, lines = sweep.run(judge, path, opts, scratch)
                if lines is None:
                    continue
                source = os.path.join(sweep.FPCSRC, path)
                entities = resolve_sweep.batch_entities(kelda, source, scratch)
                if isinstance(entities, str):
                    batch.differences.append(f"{path}: {entities}")
                    continue
                judged = compare.Judge(io.StringIO(lines), compare.same_file(source))
                source_lines = resolve_sweep.source_lines_of(source)
                places = named_places(judged, source_lines)
                answered = server_entities(server, source, source_lines, places, judged)
                # compare.py counts only the places asked, so the batch run's
                # occurrences elsewhere are left out of its figures here too.
                asked = set(places)
                for entity in entities:
                    entity["occurrences"] = [o for o in entity.get("occurrences", [])
                                             if (o["line"], o["column"]) in asked]
                ours = batch.add(path, judged, entities, source_lines).get("all")
                theirs = served.add(path, judged, answered, source_lines).get("all")
                if ours != theirs:
                    unequal.append(f"{path}: batch {ours}, server {theirs}")
            server.close()
    print("the batch run, at the places asked:")
    batch_good = batch.report()
    print("the language server:")
    served_good = served.report()
    if unequal:
        print(f"programs where the two differ: {len(unequal)}")
        for line in unequal[:compare.SHOWN_DIFFERENCES]:
            print("  " + line)
    return 0 if batch_good and served_good and not unequal else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
