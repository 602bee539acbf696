#!/usr/bin/env python3
"""kelda --lsp driven as a child through a scripted session: the requests an
editor sends on the shapes fixture, an edit, and a table of protocol faults,
each answered with the right error or a clean exit, never a hang."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import urllib.parse

kelda, fixtures = sys.argv[1], sys.argv[2]
failures = []


def check(what, condition, detail=""):
    if not condition:
        failures.append(f"{what}: {detail}")


class Session:
    def __init__(self, root):
        self.child = subprocess.Popen([kelda, "--lsp"], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.root = root
        self.messages = []
        self.arrivals = []  # every message as it came, claimed or not
        self.ready = threading.Condition()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        out = self.child.stdout
        while True:
            length = None
            while True:
                line = out.readline()
                if not line:
                    with self.ready:
                        self.messages.append(None)
                        self.ready.notify_all()
                    return
                if line == b"\r\n":
                    break
                name, _, value = line.decode().partition(":")
                if name.lower() == "content-length":
                    length = int(value)
            body = json.loads(out.read(length))
            with self.ready:
                self.messages.append(body)
                self.arrivals.append(body)
                self.ready.notify_all()

    def raw(self, data):
        self.child.stdin.write(data)
        self.child.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode()
        self.raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def wait_for(self, match, timeout=10):
        with self.ready:
            found = self.ready.wait_for(
                lambda: any(m is None or match(m) for m in self.messages), timeout)
            if not found:
                raise SystemExit("no answer in time: a hang; unclaimed: %s" % self.messages[-3:])
            for m in self.messages:
                if m is not None and match(m):
                    self.messages.remove(m)
                    return m
            return None

    def request(self, id, method, params):
        self.send({"jsonrpc": "2.0", "id": id, "method": method, "params": params})
        return self.wait_for(lambda m: m.get("id") == id and "method" not in m)

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def uri(self, name):
        return "file://" + os.path.join(self.root, name)

    def start(self, options=None):
        answer = self.request(1, "initialize", {
            "rootUri": "file://" + self.root,
            "capabilities": {"window": {"workDoneProgress": True}},
            "initializationOptions": options or {"dialect": "fpc"}})
        self.notify("initialized", {})
        return answer

    def finish(self):
        self.child.stdin.close()
        return self.child.wait(timeout=60)


def at(session, name, line, character):
    return {"textDocument": {"uri": session.uri(name)},
            "position": {"line": line, "character": character}}


def spans(locations):
    return sorted((os.path.basename(l["uri"]), l["range"]["start"]["line"],
                   l["range"]["start"]["character"]) for l in locations)


work = tempfile.mkdtemp()
try:
    root = os.path.join(work, "shapes")
    shutil.copytree(os.path.join(fixtures, "shapes"), root)

    # The editor's session.
    s = Session(root)
    init = s.start()
    caps = init["result"]["capabilities"]
    # Until it has its initialize answer the client takes logs only.
    before = s.arrivals[:s.arrivals.index(init)]
    check("nothing but logs before the initialize answer",
          all(m.get("method") in ("window/logMessage", "window/showMessage") for m in before),
          before)
    check("capabilities", caps.get("renameProvider", {}).get("prepareProvider") and
          caps["textDocumentSync"]["change"] == 2, caps)
    end = s.wait_for(lambda m: m.get("method") == "$/progress" and
                     m["params"]["value"]["kind"] == "end")
    check("progress ends with the index", "2 files" in end["params"]["value"]["message"], end)
    text = open(os.path.join(root, "drawing.pas")).read()
    s.notify("textDocument/didOpen", {"textDocument": {
        "uri": s.uri("drawing.pas"), "languageId": "pascal", "version": 1, "text": text}})
    # Twice, called in drawing.pas, is declared in geometry.pas's interface.
    d = s.request(2, "textDocument/definition", at(s, "drawing.pas", 13, 22))["result"]
    check("definition across units", spans([d]) == [("geometry.pas", 16, 9)], d)
    r = s.request(3, "textDocument/references", {
        **at(s, "drawing.pas", 6, 3), "context": {"includeDeclaration": False}})["result"]
    check("references without the declaration",
          spans(r) == [("drawing.pas", 13, 4), ("drawing.pas", 13, 13), ("drawing.pas", 17, 2),
                       ("drawing.pas", 20, 10)], r)
    h = s.request(4, "textDocument/documentHighlight", at(s, "drawing.pas", 6, 3))["result"]
    check("highlights tell writes from reads",
          [x["kind"] for x in h] == [1, 3, 2, 3, 2], h)
    o = s.request(5, "textDocument/documentSymbol",
                  {"textDocument": {"uri": s.uri("geometry.pas")}})["result"]
    tree = {c["name"]: [g["name"] for g in c.get("children", [])] for c in o[0]["children"]}
    check("outline nests members and values", tree.get("TShape") ==
          ["FWidth", "FColour", "Create", "Area", "Width"] and
          tree.get("TColour") == ["Red", "Green", "Blue"] and tree.get("Twice") == ["Doubled"],
          tree)
    w = s.request(6, "workspace/symbol", {"query": "tw"})["result"]
    check("workspace symbol by prefix", [x["name"] for x in w][:1] == ["Twice"], w)
    w = s.request(7, "workspace/symbol", {"query": "tcr"})["result"]
    check("workspace symbol fuzzy", "TColour" in [x["name"] for x in w], w)
    v = s.request(8, "textDocument/hover", at(s, "drawing.pas", 10, 3))["result"]
    check("hover says kind and qualified name",
          "(variable) **Report.Line**, declared on line 11" in v["contents"]["value"], v)
    p = s.request(9, "textDocument/prepareRename", at(s, "drawing.pas", 20, 3))
    check("rename refused for a builtin", "error" in p and "cannot" in p["error"]["message"], p)
    e = s.request(10, "textDocument/rename",
                  {**at(s, "drawing.pas", 13, 22), "newName": "Double"})["result"]
    edited = {os.path.basename(u): len(x) for u, x in e["changes"].items()}
    check("rename across units", edited == {"drawing.pas": 1, "geometry.pas": 3}, edited)
    bad = s.request(11, "textDocument/rename", {**at(s, "drawing.pas", 13, 22), "newName": "begin"})
    check("a reserved word is no new name", bad.get("error", {}).get("code") == -32602, bad)

    # An incremental edit is seen by the next request: Total renamed on line 7.
    s.notify("textDocument/didChange", {
        "textDocument": {"uri": s.uri("drawing.pas"), "version": 2},
        "contentChanges": [{"range": {"start": {"line": 6, "character": 2},
                                      "end": {"line": 6, "character": 7}}, "text": "Sum"}]})
    r = s.request(12, "textDocument/references", {
        **at(s, "drawing.pas", 6, 3), "context": {"includeDeclaration": True}})["result"]
    check("an edit is reflected", spans(r) == [("drawing.pas", 6, 2)], r)
    # A full-text edit that leaves a comment open is published as a
    # diagnostic, and one that closes it again clears it.
    def published(version, new_text):
        s.messages[:] = [m for m in s.messages
                         if not (m and m.get("method") == "textDocument/publishDiagnostics")]
        s.notify("textDocument/didChange", {
            "textDocument": {"uri": s.uri("drawing.pas"), "version": version},
            "contentChanges": [{"text": new_text}]})
        m = s.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics" and
                       m["params"]["uri"] == s.uri("drawing.pas"))
        return m["params"]["diagnostics"]
    lines = text.split("\n")
    opened = "\n".join(lines[:16] + ["  { left open"] + lines[16:])
    d = published(3, opened)
    check("an open comment after a full edit", [(x["range"]["start"]["line"],
                                                 "comment left open" in x["message"])
                                                for x in d] == [(16, True)], d)
    d = published(4, text)
    check("a closed comment clears it", d == [], d)
    # The faults, each in the running session.
    faults = [
        ("malformed JSON", b"Content-Length: 5\r\n\r\n{nope", -32700),
        ("a wrong header", b"Content-Lenght: 2\r\n\r\n{}", -32700),
        ("not a request", json.dumps({"jsonrpc": "2.0", "id": 20}).encode(), -32600),
    ]
    for what, data, code in faults:
        if not data.startswith(b"Content"):
            data = b"Content-Length: %d\r\n\r\n" % len(data) + data
        s.raw(data)
        m = s.wait_for(lambda m: "error" in m and m["error"]["code"] == code)
        check(what, m is not None, "no error")
    m = s.request(21, "no/such/method", {})
    check("an unknown method", m.get("error", {}).get("code") == -32601, m)
    m = s.request(22, "textDocument/definition", {
        "textDocument": {"uri": "file:///etc/passwd"}, "position": {"line": 0, "character": 0}})
    check("a file outside the workspace", m.get("error", {}).get("code") == -32602 and
          "outside the workspace" in m["error"]["message"], m)
    m = s.request(23, "textDocument/hover", {"textDocument": {"uri": s.uri("drawing.pas")}})
    check("parameters missing", m.get("error", {}).get("code") == -32602, m)
    # A request cancelled before it is handled: the cancellation comes first.
    cancel = json.dumps({"jsonrpc": "2.0", "method": "$/cancelRequest",
                         "params": {"id": 24}}).encode()
    s.raw(b"Content-Length: %d\r\n\r\n" % len(cancel) + cancel)
    m = s.request(24, "textDocument/hover", at(s, "drawing.pas", 11, 3))
    check("a cancelled request", m.get("error", {}).get("code") == -32800, m)
    m = s.request(25, "shutdown", None)
    check("shutdown", m.get("result", 1) is None, m)
    m = s.request(26, "textDocument/hover", at(s, "drawing.pas", 11, 3))
    check("a request after shutdown", m.get("error", {}).get("code") == -32600, m)
    s.notify("exit", None)
    check("exit after shutdown is status 0", s.child.wait(timeout=60) == 0)
    err = s.child.stderr.read().decode()
    check("logs on standard error", "index ready" in err, err)

    # The settings decide what a source is read with: its defines, the
    # symbols taken away, the mode; from the client or the project file, and
    # a change of them is seen by the next request. Lines of flags.pas that
    # declare Size, Mode and Host under each branch of their conditionals.
    flags = os.path.join(work, "settings")
    shutil.copytree(os.path.join(fixtures, "settings"), flags)
    declared = {"Size": (4, 6), "Mode": (9, 11), "Host": (14, 16)}
    uses = {"Size": 20, "Mode": 21, "Host": 22}

    def declarations(session, first_id):
        lines = {}
        for offset, name in enumerate(sorted(uses)):
            d = session.request(first_id + offset, "textDocument/definition",
                                at(session, "flags.pas", uses[name], 3))["result"]
            lines[name] = d and d["range"]["start"]["line"]
        return lines

    def branches(taken):
        return {name: declared[name][0 if name in taken else 1] for name in declared}

    for options, taken in [
        ({}, {"Host"}),
        ({"defines": ["WIDE"]}, {"Size", "Host"}),
        ({"undefines": ["UNIX"], "mode": "delphi"}, {"Mode"}),
        ({"mode": "Nonsense"}, {"Host"}),  # said in a log, and the default stands
    ]:
        s = Session(flags)
        s.start(options)
        check(f"settings {options}", declarations(s, 2) == branches(taken), declarations(s, 2))
        s.finish()
    s = Session(flags)
    s.start({"defines": ["WIDE"]})
    s.notify("workspace/didChangeConfiguration", {"settings": {"kelda": {"defines": []}}})
    check("a changed define is seen", declarations(s, 2) == branches({"Host"}), declarations(s, 2))
    s.finish()
    with open(os.path.join(flags, "kelda.toml"), "w") as f:
        f.write('defines = ["WIDE"]\nmode = "delphi"\n')
    s = Session(flags)
    s.start({})
    check("settings of the project file", declarations(s, 2) == branches(set(declared)),
          declarations(s, 2))
    s.finish()

    # Include files are read as the compiler reads them: names in them and
    # names from a unit into them lead to the include file's places. Two
    # sources read stock.inc: each of its places is one.
    inc_root = os.path.join(work, "includes")
    shutil.copytree(os.path.join(fixtures, "includes"), inc_root)
    s = Session(inc_root)
    s.start()
    s.wait_for(lambda m: m.get("method") == "$/progress" and
               m["params"]["value"]["kind"] == "end")
    stock = "inc/stock.inc"

    def definition(id, name, line, character):
        d = s.request(id, "textDocument/definition", at(s, name, line, character))["result"]
        return d and (os.path.relpath(urllib.parse.unquote(d["uri"])[7:], inc_root),
                      d["range"]["start"]["line"], d["range"]["start"]["character"])

    for id, (what, place, expected) in enumerate([
            ("from a source into its include file", ("inventory.pas", 12, 29), (stock, 1, 2)),
            ("within an include file", (stock, 8, 20), (stock, 1, 2)),
            ("from a using unit into the include file", ("report.pas", 5, 8), (stock, 4, 2)),
    ], 2):
        found = definition(id, *place)
        check(f"definition {what}", found == expected, found)
    r = s.request(10, "textDocument/references", {
        **at(s, stock, 1, 2), "context": {"includeDeclaration": True}})["result"]
    check("references of a name of an include file",
          spans(r) == [("inventory.pas", 12, 29), ("report.pas", 7, 16),
                       ("stock.inc", 1, 2), ("stock.inc", 8, 20), ("tally.pas", 7, 20)], r)
    v = s.request(11, "textDocument/hover", at(s, "inventory.pas", 12, 29))["result"]
    check("hover names the include file",
          "(constant) **Batch**, declared on line 2 of stock.inc" in v["contents"]["value"], v)
    h = s.request(12, "textDocument/documentHighlight", at(s, stock, 4, 2))["result"]
    check("highlights in the include file",
          [(x["range"]["start"]["line"], x["range"]["start"]["character"]) for x in h] ==
          [(4, 2), (8, 30)], h)
    o = s.request(13, "textDocument/documentSymbol",
                  {"textDocument": {"uri": s.uri(stock)}})["result"]
    outline = {x["name"]: [c["name"] for c in x.get("children", [])] for x in o}
    check("the include file's outline", outline ==
          {"Batch": [], "TStock": ["Name", "Count"], "TShelf": []}, outline)
    e = s.request(14, "textDocument/rename",
                  {**at(s, "report.pas", 5, 8), "newName": "TItem"})["result"]
    edited = {os.path.basename(u): len(x) for u, x in e["changes"].items()}
    check("rename into the include file",
          edited == {"stock.inc": 2, "inventory.pas": 2, "report.pas": 1}, edited)
    # The renamed sources compile: the rename was complete.
    renamed = os.path.join(work, "renamed")
    shutil.copytree(inc_root, renamed)
    for uri, edits in e["changes"].items():
        path = os.path.join(renamed, os.path.relpath(urllib.parse.unquote(uri)[7:], inc_root))
        with open(path) as f:
            source = f.read().split("\n")
        for x in sorted(edits, key=lambda x: -x["range"]["start"]["character"]):
            start, end = x["range"]["start"], x["range"]["end"]
            line = source[start["line"]]
            source[start["line"]] = (line[:start["character"]] + x["newText"] +
                                     line[end["character"]:])
        with open(path, "w") as f:
            f.write("\n".join(source))
    for program in ("report", "tally"):
        built = subprocess.run(["fpc", "-FU" + renamed, "-o" + os.path.join(renamed, program),
                                os.path.join(renamed, program + ".pas")],
                               capture_output=True, text=True)
        check(f"the renamed {program} compiles", built.returncode == 0, built.stdout[-400:])
    # An include file changed on the disk is read again by its sources.
    with open(os.path.join(inc_root, stock)) as f:
        on_disk = f.read()
    with open(os.path.join(inc_root, stock), "w") as f:
        f.write("{ stock on the disk }\n" + on_disk)
    s.notify("workspace/didChangeWatchedFiles",
             {"changes": [{"uri": s.uri(stock), "type": 2}]})
    found = definition(16, "inventory.pas", 12, 29)
    check("an include file changed on the disk", found == (stock, 2, 2), found)
    # An edit to the open include file is read by the source that includes it.
    with open(os.path.join(inc_root, stock)) as f:
        s.notify("textDocument/didOpen", {"textDocument": {
            "uri": s.uri(stock), "languageId": "pascal", "version": 1, "text": f.read()}})
    s.notify("textDocument/didChange", {
        "textDocument": {"uri": s.uri(stock), "version": 2},
        "contentChanges": [{"range": {"start": {"line": 0, "character": 0},
                                      "end": {"line": 0, "character": 0}},
                            "text": "{ stock kept }\n"}]})
    found = definition(15, "inventory.pas", 12, 29)
    check("an edit to an open include file", found == (stock, 3, 2), found)
    # An include file not found is said on its directive's line.
    s.notify("textDocument/didOpen", {"textDocument": {
        "uri": s.uri("broken.pas"), "languageId": "pascal", "version": 1,
        "text": open(os.path.join(inc_root, "broken.pas")).read()}})
    m = s.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics" and
                   m["params"]["uri"] == s.uri("broken.pas"))
    d = [(x["range"]["start"]["line"], x["message"]) for x in m["params"]["diagnostics"]]
    check("an include file not found", d == [(2, "include file absent.inc not found")], d)
    s.finish()

    # Used units on the unit path are read, so names lead into them; they lie
    # outside the workspace, so what they declare is not renamed.
    units_root = os.path.join(work, "unitpath")
    shutil.copytree(os.path.join(fixtures, "unitpath"), units_root)
    app = os.path.join(units_root, "work")
    for options, expected in [({"unitPaths": ["../lib"]}, [("shelf.pas", 9, 9),
                                                          ("shelf.pas", 5, 2)]),
                              ({}, [None, None])]:
        s = Session(app)
        s.start(options)
        s.wait_for(lambda m: m.get("method") == "$/progress" and
                   m["params"]["value"]["kind"] == "end")
        found = []
        for id, place in enumerate([(7, 9), (5, 7)], 2):
            d = s.request(id, "textDocument/definition", at(s, "app.pas", *place))["result"]
            found.append(d and spans([d])[0])
            if d and urllib.parse.unquote(d["uri"]) != "file://" + units_root + "/lib/shelf.pas":
                found.append(d["uri"])
        check(f"definitions with {options}", found == expected, found)
        if options:
            v = s.request(5, "textDocument/hover", at(s, "app.pas", 7, 9))["result"]
            check("hover into the unit path", "of shelf.pas" in v["contents"]["value"], v)
            p = s.request(6, "textDocument/prepareRename", at(s, "app.pas", 7, 9))
            check("no rename of a unit path's name",
                  "outside the workspace" in p.get("error", {}).get("message", ""), p)
        s.finish()
        if options:
            err = s.child.stderr.read().decode()
            check("the log counts the unit path's units", "1 unit of the unit path" in err, err)

    # A client that leaves without shutdown, and one that never initializes.
    s = Session(root)
    s.start()
    check("an input that ends is status 1", s.finish() == 1)
    s = Session(root)
    m = s.request(1, "textDocument/hover", at(s, "drawing.pas", 0, 0))
    check("initialize comes first", m.get("error", {}).get("code") == -32002, m)
    s.notify("exit", None)
    check("exit without shutdown is status 1", s.child.wait(timeout=60) == 1)
finally:
    shutil.rmtree(work)

for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
