"""Times kelda beside its peers, all commands of a row run by turns.

    measure.py KELDA TOOLS [--baseline OLD_KELDA] [--rounds N] [--rows LIST]
               [--instructions] [--seed N]

Each row is a set of commands run round-robin: one warm-up round, then N
rounds, each in a fresh random order, so that a machine whose speed drifts
moves every command of a row alike. A time is the median of the rounds'
wall times of the whole process. Peak memory is the largest resident set of
one more run, taken by the small static starter bench/peak.c (a child's peak
counts the memory of its starter; for xargs, its largest child); TOOLS is the
directory of the floor and peak binaries. The peers
are `wc -w` (serial, and in parallel as `xargs -0 -P N -n K` with K so that
each of the N processors gets one share of the files) and the floor, a small
C tokenizer that does the least a cross-reference must (bench/floor.c), run
the same ways. With --baseline every kelda command also runs with the older
binary in the same rounds, and each row gives new/old. With --instructions
the single-file rows are also counted under callgrind (instructions, which
the machine's load does not move), once per binary.

The server row drives `kelda --lsp` as an editor would, through pipes: on
packages/fcl-base the time from initialize to the end of the index's
progress, the median and 99th percentile of definition, references,
documentHighlight and hover over many identifiers of its files, an edit to
its largest unit until a request sees it, and the resident set; on the whole
tree the index time and the peak resident set.
"""
import argparse
import json
import math
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TREE = os.environ.get("BENCH_TREE", "/usr/share/fpcsrc/3.2.2")
REAL = (  # about 5 KB, 60 KB and the 874 KB file, relative to TREE
    "packages/hash/src/hmac.pp",
    "packages/fcl-sdo/tests/test_suite/test_type.pas",
    "packages/pastojs/tests/tcmodules.pas",
)
PEAK = None  # the peak binary, set from TOOLS
ROWS = ("tree", "includes", "files", "big", "shapes", "forms", "server", "resolve", "whole")


class Command:
    """One command line of a row, with its times and peak memory."""

    def __init__(self, label, argv, stdin=os.devnull, ok=(0,), counted=False):
        self.label, self.argv, self.stdin, self.ok, self.counted = label, argv, stdin, ok, counted
        self.times, self.peak = [], None

    def run(self, keep=True):
        actions = [(os.POSIX_SPAWN_OPEN, 0, self.stdin, os.O_RDONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
        start = time.perf_counter()
        pid = os.posix_spawnp(self.argv[0], self.argv, os.environ, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        elapsed = (time.perf_counter() - start) * 1000
        code = os.waitstatus_to_exitcode(status)
        if code not in self.ok:
            sys.exit(f"{self.label}: status {code}: {subprocess.list2cmdline(self.argv)[:200]}")
        if keep:
            self.times.append(elapsed)

    def measure_peak(self, peak):
        with open(self.stdin) as stdin:
            done = subprocess.run([peak] + self.argv, stdin=stdin, stdout=subprocess.PIPE, text=True)
        self.peak = int(done.stdout.split()[-1])

    @property
    def ms(self):
        return statistics.median(self.times)


def interleave(commands, rounds, rng):
    for command in commands:  # the warm-up round: caches, page cache, lazy binding
        command.run(keep=False)
    for _ in range(rounds):
        order = list(commands)
        rng.shuffle(order)
        for command in order:
            command.run()
    for command in commands:
        command.measure_peak(PEAK)


def instructions(argv):
    """Instructions the command executes (callgrind's Ir, children excluded)."""
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    found = re.search(r"Collected : (\d+)", done.stderr)
    return int(found.group(1)) if found else float("nan")


def tree_files():
    """The .pas and .pp files of the tree, the first in path order of each
    stem, so that no two listings of one run collide."""
    found = sorted(os.path.join(d, n) for d, _, names in os.walk(TREE)
                   for n in names if n.endswith((".pas", ".pp")))
    seen, files = set(), []
    for path in found:
        stem = os.path.splitext(os.path.basename(path))[0]
        if stem not in seen:
            seen.add(stem)
            files.append(path)
    return len(found), files


def write(path, chunks):
    with open(path, "w") as out:
        for chunk in chunks:
            out.write(chunk)
    return path


def generated_program(size, rng):
    """About `size` bytes of Pascal: routines over a pool of 50,000 names, with
    comments, strings and numbers, made of 16 different blocks in turn."""
    names = [f"{rng.choice(['Item', 'count', 'Total', 'p_', 'Node'])}{i}" for i in range(50000)]
    blocks = []
    for b in range(16):
        lines = []
        while sum(map(len, lines)) < 1 << 20:
            a, c, d = (rng.choice(names) for _ in range(3))
            lines.append(f"procedure {a}(var {c}: Integer; const {d}: string);\n"
                         f"{{ {c} is changed, {d} only read }}\nbegin\n"
                         f"  {c} := {c} + Length({d}) * {rng.randrange(1000)}; // step {b}\n"
                         f"  if {c} > $FF then WriteLn('{a}: ', {c});\nend;\n\n")
        blocks.append("".join(lines))
    count = max(1, size // len(blocks[0]))
    return (blocks[i % len(blocks)] for i in range(count))


def shapes(directory, rng):
    names = [f"N{i:05d}" for i in range(65535)]
    shuffled = list(names)
    rng.shuffle(shuffled)
    return {
        "65,535 names ascending": write(f"{directory}/ascending.pas", (f"{n};\n" for n in names)),
        "65,535 names random": write(f"{directory}/random.pas", (f"{n};\n" for n in shuffled)),
        "65,535 names descending": write(f"{directory}/descending.pas",
                                         (f"{n};\n" for n in reversed(names))),
        "1 MiB of { on one line": write(f"{directory}/braces-1m.pas", ["{" * (1 << 20), "\n"]),
        "8 MiB of { on one line": write(f"{directory}/braces-8m.pas", ["{" * (8 << 20), "\n"]),
        "10 M lines of x": write(f"{directory}/lines-10m.pas", ("x\n" * 1000000 for _ in range(10))),
    }


class Server:
    """kelda --lsp as a child, spoken to as an editor does."""

    def __init__(self, binary):
        self.child = subprocess.Popen([binary, "--lsp"], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.next_id = 0

    def send(self, message):
        body = json.dumps(message).encode()
        self.child.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.child.stdin.flush()

    def receive(self):
        length = None
        while True:
            line = self.child.stdout.readline()
            if not line:
                sys.exit("server: kelda --lsp ended")
            if line in (b"\r\n", b"\n"):
                break
            name, _, value = line.decode().partition(":")
            if name.lower() == "content-length":
                length = int(value)
        return json.loads(self.child.stdout.read(length))

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def request(self, method, params):
        """The result, and the milliseconds from sending to the answer."""
        self.next_id += 1
        start = time.perf_counter()
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        while True:
            message = self.receive()
            if message.get("id") == self.next_id and "method" not in message:
                return message.get("result"), (time.perf_counter() - start) * 1000
            self.answer(message)

    def answer(self, message):
        # The server's own requests (progress creation) are answered at once.
        if "method" in message and "id" in message:
            self.send({"jsonrpc": "2.0", "id": message["id"], "result": None})

    def initialize(self, root):
        """Milliseconds from initialize to the end of the index's progress."""
        start = time.perf_counter()
        self.request("initialize", {"processId": os.getpid(), "rootUri": "file://" + root,
                                    "capabilities": {"window": {"workDoneProgress": True}}})
        self.notify("initialized", {})
        while True:
            message = self.receive()
            self.answer(message)
            if (message.get("method") == "$/progress"
                    and message["params"]["value"].get("kind") == "end"):
                return (time.perf_counter() - start) * 1000

    def memory(self):
        """The resident set and its peak so far, in KiB."""
        with open(f"/proc/{self.child.pid}/status") as status:
            fields = dict(line.split(":", 1) for line in status)
        return int(fields["VmRSS"].split()[0]), int(fields["VmHWM"].split()[0])

    def close(self):
        self.request("shutdown", None)
        self.notify("exit", None)
        self.child.wait(timeout=30)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, math.ceil(fraction * len(ordered)) - 1)]


class Bench:
    def __init__(self, args, scratch):
        self.args, self.scratch = args, scratch
        self.rng = random.Random(args.seed)
        self.processors = len(os.sched_getaffinity(0))
        self.results = {}  # (row, label) -> Command, for the targets
        self.counts = []
        self.server_checks = []  # (what, value, limit) of the server row

    def kelda_pair(self, tag, make, ok=(0, 1), counted=False):
        """The kelda command of a row, and the older binary's beside it."""
        pair = [Command("kelda", make(self.args.kelda, f"{self.scratch}/new-{tag}"), ok=ok,
                        counted=counted)]
        if self.args.baseline:
            pair.append(Command("old", make(self.args.baseline, f"{self.scratch}/old-{tag}"),
                                ok=ok, counted=counted))
        return pair

    def peers(self, path):
        return [Command("wc -w", ["wc", "-w", path]), Command("floor", [self.args.floor, path])]

    def row(self, name, size, commands, run=True):
        if run:
            interleave(commands, self.args.rounds, self.rng)
        by = {c.label: c for c in commands}
        for label, command in by.items():
            self.results[(name, label)] = command
        k, old = by["kelda"], by.get("old")
        cells = [f"{name:<34}", f"{size / 1e6:>8.2f}", f"{k.ms:>9.2f}"]
        if self.args.baseline:
            cells += [f"{old.ms:>9.2f}", f"{k.ms / old.ms:>8.3f}"]
        wc, floor = by.get("wc -w"), by.get("floor")
        cells += [f"{wc.ms:>8.2f}" if wc else f"{'':>8}", f"{floor.ms:>8.2f}" if floor else f"{'':>8}",
                  f"{k.ms / wc.ms:>6.2f}" if wc else f"{'':>6}",
                  f"{k.ms / floor.ms:>6.2f}" if floor else f"{'':>6}"]
        ctags = by.get("ctags")
        cells += [f"{k.ms / ctags.ms:>8.2f}" if ctags else f"{'':>8}", f"{k.peak:>8}"]
        if self.args.baseline:
            cells.append(f"{old.peak:>8}")
        print("".join(cells), flush=True)
        if self.args.instructions:
            for command in commands:
                if command.counted:
                    self.counts.append((name, command.label, instructions(command.argv)))

    def header(self):
        cells = [f"{'row':<34}", f"{'MB':>8}", f"{'kelda':>9}"]
        if self.args.baseline:
            cells += [f"{'old':>9}", f"{'new/old':>8}"]
        cells += [f"{'wc -w':>8}", f"{'floor':>8}", f"{'x wc':>6}", f"{'x flr':>6}", f"{'x ctags':>8}",
                  f"{'KiB':>8}"]
        if self.args.baseline:
            cells.append(f"{'KiB old':>8}")
        print("".join(cells))

    def tree(self):
        total, files = tree_files()
        size = sum(os.path.getsize(p) for p in files)
        listing = f"{self.scratch}/files.txt"
        with open(listing, "w") as out:
            out.write("\0".join(files))
        share = math.ceil(len(files) / self.processors)
        print(f"-- the tree: {len(files)} of the {total} .pas and .pp files of {TREE}, one per "
              f"stem; parallel peers: xargs -0 -P {self.processors} -n {share}")

        def kelda(jobs):
            def make(binary, out):
                os.makedirs(out, exist_ok=True)
                return [binary, "-q", "-O", out, "-b", "-r", "-d", "ms", "-j", str(jobs),
                        "--"] + files
            return make

        parallel = ["xargs", "-0", "-P", str(self.processors), "-n", str(share)]
        one = self.kelda_pair("tree-j1", kelda(1))
        every = self.kelda_pair("tree-j0", kelda(0))
        peers = {
            "serial": [Command("wc -w", ["xargs", "-0", "wc", "-w"], stdin=listing),
                       Command("floor", ["xargs", "-0", self.args.floor], stdin=listing)],
            "parallel": [Command("wc -w", parallel + ["wc", "-w"], stdin=listing),
                         Command("floor", parallel + [self.args.floor], stdin=listing)],
        }
        # Both rows in one loop, so that -j 1 and -j 0 see the same machine.
        everything = one + every + peers["serial"] + peers["parallel"]
        interleave(everything, self.args.rounds, self.rng)
        for name, kelda_commands, peer_commands in (
                ("tree -j 1", one, peers["serial"]), ("tree -j 0", every, peers["parallel"])):
            self.row(name, size, kelda_commands + peer_commands, run=False)

    def includes(self):
        """The tree's files at -j 1 under FPC with their include files followed, beside the same
        run with --no-includes, in the same rounds; with --baseline, the older binary's run with
        include files by turns with them."""
        _, files = tree_files()
        print("-- include files: kelda -q -b -r -d fpc -j 1 -O DIR over the tree's files, "
              "beside --no-includes")

        def make(follow, binary=self.args.kelda):
            out = (f"{self.scratch}/includes-{'f' if follow else 'n'}-"
                   f"{'o' if binary != self.args.kelda else 'n'}")
            os.makedirs(out, exist_ok=True)
            return ([binary, "-q", "-b", "-r", "-d", "fpc", "-j", "1"] +
                    ([] if follow else ["--no-includes"]) + ["-O", out, "--"] + files)

        alone = Command("alone", make(False), ok=(0, 1))
        following = Command("includes", make(True), ok=(0, 1))
        commands = [alone, following]
        if self.args.baseline:
            commands.append(Command("old", make(True, self.args.baseline), ok=(0, 1)))
        interleave(commands, self.args.rounds, self.rng)
        for command in commands:
            self.results[("includes", command.label)] = command
        line = (f"{'tree -j 1 --no-includes':<34}{alone.ms:>9.2f}  includes {following.ms:>9.2f}"
                f"  {following.ms / alone.ms:.2f}x  peak {alone.peak} / {following.peak} KiB")
        if self.args.baseline:
            line += f"  old includes {commands[2].ms:>9.2f}"
        print(line, flush=True)

    def files(self):
        print("-- real files: kelda -q -l -b -r -d ms -o OUT FILE")
        ctags = shutil.which("ctags")
        for relative in REAL:
            path = os.path.join(TREE, relative)
            commands = self.kelda_pair(
                os.path.basename(path),
                lambda binary, out, path=path: [binary, "-q", "-l", "-b", "-r", "-d", "ms", "-o",
                                                out + ".lst", path], counted=True)
            commands += self.peers(path)
            if ctags:
                commands.append(Command("ctags", [ctags, "-x", "--language-force=Pascal", path]))
            self.row(f"{os.path.basename(path)}", os.path.getsize(path), commands)

    def big(self):
        path = write(f"{self.scratch}/generated-100m.pas", generated_program(100 << 20, self.rng))
        print("-- 100 MiB generated: kelda -q -b -r -d DIALECT -o OUT FILE")
        for dialect in ("ms", "fpc"):
            commands = self.kelda_pair(
                f"big-{dialect}",
                lambda binary, out, d=dialect: [binary, "-q", "-b", "-r", "-d", d, "-o", out + ".lst",
                                                path])
            self.row(f"100 MiB -d {dialect}", os.path.getsize(path),
                     commands + self.peers(path))
        os.remove(path)

    def shapes(self):
        print("-- shapes: kelda -q -b -r -d fpc -o OUT FILE")
        directory = f"{self.scratch}/shapes"
        os.mkdir(directory)
        for name, path in shapes(directory, self.rng).items():
            small = os.path.getsize(path) < 2 << 20
            commands = self.kelda_pair(
                os.path.basename(path),
                lambda binary, out, path=path: [binary, "-q", "-b", "-r", "-d", "fpc", "-o",
                                                out + ".lst", path], counted=small)
            self.row(name, os.path.getsize(path), commands + self.peers(path))
        shutil.rmtree(directory)

    def forms(self):
        path = os.path.join(TREE, REAL[-1])
        print(f"-- forms on {os.path.basename(path)}, -d ms: text -l -b -r against --format=html "
              "and json")
        for form in ("text", "html", "json"):
            extra = ["-l"] if form == "text" else []
            commands = self.kelda_pair(
                f"form-{form}",
                lambda binary, out, f=form, e=extra: [binary, "-q", f"--format={f}", "-b", "-r", "-d", "ms"] + e
                + ["-o", out + "." + f, path], counted=True)
            self.row(form, os.path.getsize(path), commands)

    def server(self):
        root = os.path.join(TREE, "packages/fcl-base")
        sources = sorted(os.path.join(d, f) for d, _, names in os.walk(os.path.join(root, "src"))
                         for f in names if f.endswith((".pp", ".pas")))
        print(f"-- language server: kelda --lsp on packages/fcl-base, then on the whole tree; "
              f"medians of {self.args.rounds} sessions; p50 and p99 of each request over "
              f"identifiers drawn from the {len(sources)} units of its src")
        ready = []
        for _ in range(self.args.rounds):
            session = Server(self.args.kelda)
            ready.append(session.initialize(root))
            session.close()
        self.server_line("fcl-base: index ready after initialize", statistics.median(ready), 1000)

        identifier = re.compile(r"\b[A-Za-z_][A-Za-z0-9_]*\b")
        places = []
        for path in sources:
            with open(path, encoding="latin-1") as source:
                for line_number, line in enumerate(source):
                    places += [(path, line_number, m.start()) for m in identifier.finditer(line)]
        places = self.rng.sample(places, min(2000, len(places)))
        session = Server(self.args.kelda)
        session.initialize(root)
        for method, extra in (("textDocument/definition", {}),
                              ("textDocument/references", {"context": {"includeDeclaration": True}}),
                              ("textDocument/documentHighlight", {}), ("textDocument/hover", {})):
            times, answered = [], 0
            for path, line, character in places:
                result, ms = session.request(method, {
                    "textDocument": {"uri": "file://" + path},
                    "position": {"line": line, "character": character}, **extra})
                times.append(ms)
                answered += bool(result)
            name = method.split("/")[1]
            print(f"fcl-base: {name:<34} p50 {percentile(times, 0.5):8.2f} ms, "
                  f"{answered} of {len(places)} answered with a result")
            self.server_line(f"fcl-base: {name} p99", percentile(times, 0.99), 20)

        # An edit to the unit nearest 3,000 lines: a declaration added after
        # its implementation line, until a highlight at the new name finds it.
        def lines_of(path):
            with open(path, encoding="latin-1") as source:
                return source.read().split("\n")
        unit = min(sources, key=lambda path: abs(len(lines_of(path)) - 3000))
        lines = lines_of(unit)
        text = "\n".join(lines)
        at = next(i for i, line in enumerate(lines) if line.strip().lower() == "implementation") + 1
        uri = "file://" + unit
        session.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "pascal", "version": 1, "text": text}})
        session.request("textDocument/documentSymbol", {"textDocument": {"uri": uri}})
        edits = []
        for version in range(2, 2 + 2 * self.args.rounds):
            probe = f"KeldaProbe{version}"
            start = time.perf_counter()
            session.notify("textDocument/didChange", {
                "textDocument": {"uri": uri, "version": version},
                "contentChanges": [{"range": {"start": {"line": at, "character": 0},
                                              "end": {"line": at, "character": 0}},
                                    "text": f"var {probe}: Integer;\n"}]})
            result, _ = session.request("textDocument/documentHighlight", {
                "textDocument": {"uri": uri}, "position": {"line": at, "character": 4}})
            edits.append((time.perf_counter() - start) * 1000)
            if not result:
                sys.exit(f"server: the edit adding {probe} is not seen")
        rss, _ = session.memory()
        print(f"fcl-base: edit of {os.path.basename(unit)} ({len(lines)} lines) p50 "
              f"{statistics.median(edits):8.2f} ms")
        self.server_line(f"fcl-base: edit of {os.path.basename(unit)} seen, max", max(edits), 100)
        self.server_line("fcl-base: resident set after the requests, MiB", rss / 1024, 200)
        session.close()

        tree, peaks = [], []
        for _ in range(min(3, self.args.rounds)):
            session = Server(self.args.kelda)
            tree.append(session.initialize(TREE))
            peaks.append(session.memory()[1])
            session.close()
        self.server_line("whole tree: index ready after initialize", statistics.median(tree), 5000)
        self.server_line("whole tree: peak resident set, MiB", max(peaks) / 1024, 1024)

    def server_line(self, text, value, limit):
        print(f"{text:<50} {value:10.2f}  (target {limit})", flush=True)
        self.server_checks.append((text, value, limit))

    def resolve(self):
        """--resolve beside the plain FPC run of the same files, in the same rounds; with
        --baseline, the older binary's resolved run by turns with them."""
        print("-- resolved names: kelda -q -b -r -d fpc [--resolve], each file and the tree -j 1;")
        print("   then --resolve --index -j 0 over the tree beside the plain per-file -j 0 run")
        print(f"{'':<34}{'plain':>9}{'resolve':>9}{'ratio':>8}{'KiB':>9}{'KiB':>9}{'ratio':>8}"
              + (f"{'old':>10}{'old KiB':>10}" if self.args.baseline else ""))
        _, files = tree_files()
        cases = [(os.path.basename(r), [os.path.join(TREE, r)], False) for r in REAL]
        cases.append(("tree -j 1", files, True))
        cases.append(("index -j 0", None, True))
        for name, paths, tree in cases:
            def make(resolve, binary=self.args.kelda, paths=paths, tree=tree, tag=name):
                out = (f"{self.scratch}/resolve-{'r' if resolve else 'p'}-"
                       f"{'o' if binary != self.args.kelda else 'n'}-{tag.replace(' ', '')}")
                if paths is None:  # the whole tree's resolved index, or the per-file run
                    argv = [binary, "-q", "--no-warnings", "-d", "fpc", "-j", "0"]
                    if resolve:
                        return argv + ["--resolve", "--index", "-o", out] + [TREE]
                    os.makedirs(out, exist_ok=True)
                    return argv + ["-O", out, TREE]
                argv = [binary, "-q", "-b", "-r", "-d", "fpc"] + (["--resolve"] if resolve else [])
                if tree:
                    os.makedirs(out, exist_ok=True)
                    return argv + ["-O", out, "-j", "1", "--"] + paths
                return argv + ["-o", out + ".lst"] + paths
            plain = Command("plain", make(False), ok=(0, 1), counted=not tree)
            resolved = Command("resolve", make(True), ok=(0, 1), counted=not tree)
            commands = [plain, resolved]
            if self.args.baseline:
                commands.append(Command("old", make(True, self.args.baseline), ok=(0, 1),
                                        counted=not tree))
            interleave(commands, self.args.rounds, self.rng)
            self.results[(f"resolve {name}", "plain")] = plain
            self.results[(f"resolve {name}", "resolve")] = resolved
            line = (f"{name:<34}{plain.ms:>9.2f}{resolved.ms:>9.2f}{resolved.ms / plain.ms:>7.2f}x"
                    f"{plain.peak:>9}{resolved.peak:>9}{resolved.peak / plain.peak:>7.2f}x")
            if self.args.baseline:
                self.results[(f"resolve {name}", "old")] = commands[2]
                line += f"{commands[2].ms:>10.2f}{commands[2].peak:>10}"
            print(line, flush=True)
            if self.args.instructions and not tree:
                # Counted as new beside old, so that the table gives resolve/plain.
                self.counts.append((f"resolve {name}", "kelda", instructions(resolved.argv)))
                self.counts.append((f"resolve {name}", "old", instructions(plain.argv)))

    # -- The whole run's forms over the whole tree, against the tools a user
    # would run instead, interleaved in the same rounds.
    def whole(self):
        """--format=ctags, --find and --index -j 0 over the tree beside ctags -R, grep and the
        per-file run."""
        extensions = ("*.pas", "*.pp", "*.p", "*.lpr", "*.dpr")
        print(f"-- whole runs over {TREE} (-j 0): kelda, the older binary, and the peer")
        ctags = shutil.which("ctags")
        name = "TStringList"
        out = lambda tag: f"{self.scratch}/whole-{tag}"

        def kelda(tag, arguments):
            def make(binary, prefix):
                return [binary, "-q", "--no-warnings", "-d", "fpc", "-j", "0"] + arguments(
                    prefix) + [TREE]
            return make

        def per_file(prefix):
            os.makedirs(prefix, exist_ok=True)
            return ["-O", prefix]

        cases = [
            ("whole ctags -j 0", kelda("ctags", lambda p: ["--format=ctags", "-o", p]),
             Command("peer", [ctags, "-R", "--languages=Pascal", "-f", out("ctags-peer"), TREE])
             if ctags else None, (0,)),
            ("whole find -j 0", kelda("find", lambda p: ["--find", name]),
             Command("peer", ["grep", "-rnwi", name] + [f"--include={e}" for e in extensions] +
                     [TREE], ok=(0, 1)), (0, 1)),
            ("whole index -j 0", kelda("index", lambda p: ["--index", "-o", p]),
             Command("peer", [self.args.kelda, "-q", "--no-warnings", "-d", "fpc", "-j", "0"] +
                     per_file(out("index-peer")) + [TREE], ok=(0, 1)), (0, 1)),
        ]
        labels = {"whole ctags -j 0": "ctags -R", "whole find -j 0": "grep -rnwi",
                  "whole index -j 0": "per-file -j 0"}
        limits = {"whole ctags -j 0": 1.0, "whole find -j 0": 1.0, "whole index -j 0": 2.0}
        for row, make, peer, ok in cases:
            commands = self.kelda_pair(row.replace(" ", ""), make, ok=ok)
            if peer:
                commands.append(peer)
            interleave(commands, self.args.rounds, self.rng)
            by = {c.label: c for c in commands}
            for label, command in by.items():
                self.results[(row, label)] = command
            cells = [f"{row:<34}", f"{by['kelda'].ms:>9.2f}"]
            if "old" in by:
                cells.append(f" old {by['old'].ms:>9.2f}")
            if peer:
                ratio = by["kelda"].ms / peer.ms
                strict = row == "whole ctags -j 0"  # faster than ctags; at most the others
                met = ratio < limits[row] if strict else ratio <= limits[row]
                cells.append(f"  {labels[row]} {peer.ms:>9.2f}  {ratio:.2f}x (target "
                             f"{'<' if strict else '<='} {limits[row]}x: "
                             f"{'met' if met else 'MISSED'})")
            cells.append(f"  peak {by['kelda'].peak} KiB")
            print("".join(cells), flush=True)

    def targets(self):
        ms = lambda row, label="kelda": self.results[(row, label)].ms
        checks = [(f"{text} within {limit}", value / limit, 1.0)
                  for text, value, limit in self.server_checks]

        def check(text, row_a, label_a, row_b, label_b, limit):
            if (row_a, label_a) in self.results and (row_b, label_b) in self.results:
                checks.append((text, ms(row_a, label_a) / ms(row_b, label_b), limit))

        check("tree -j 1 at most 1.0x serial wc -w", "tree -j 1", "kelda", "tree -j 1", "wc -w", 1.0)
        check("tree -j 1 at most 1.6x the floor", "tree -j 1", "kelda", "tree -j 1", "floor", 1.6)
        check("tree -j 0 at most 1.0x parallel wc -w", "tree -j 0", "kelda", "tree -j 0", "wc -w", 1.0)
        check("tree -j 0 at most 1.3x the parallel floor", "tree -j 0", "kelda", "tree -j 0", "floor",
              1.3)
        check("tree -j 1 with include files at most 1.3x --no-includes", "includes", "includes",
              "includes", "alone", 1.3)
        for relative in REAL:
            name = os.path.basename(relative)
            check(f"{name} at most 1.0x wc -w", name, "kelda", name, "wc -w", 1.0)
        name = os.path.basename(REAL[-1])
        check(f"{name} at most 1.5x the floor", name, "kelda", name, "floor", 1.5)
        for dialect in ("ms", "fpc"):
            row = f"100 MiB -d {dialect}"
            check(f"{row} at most 1.5x the floor", row, "kelda", row, "floor", 1.5)
        check("descending names within 1.5x ascending", "65,535 names descending", "kelda",
              "65,535 names ascending", "kelda", 1.5)
        check("1 MiB of { within 3x wc -w", "1 MiB of { on one line", "kelda",
              "1 MiB of { on one line", "wc -w", 3.0)
        check("10 M lines within 3x the floor", "10 M lines of x", "kelda", "10 M lines of x", "floor",
              3.0)
        check("html at most 2x the text run", "html", "kelda", "text", "kelda", 2.0)
        check("json at most 1.1x the text run", "json", "kelda", "text", "kelda", 1.1)
        peaks = []
        for relative in REAL + ("tree -j 1",):
            row = f"resolve {os.path.basename(relative)}"
            check(f"{row} at most 2x the plain fpc run", row, "resolve", row, "plain", 2.0)
            if (row, "plain") in self.results:
                peaks.append((f"{row} peak memory at most 3x the plain fpc run",
                              self.results[(row, "resolve")].peak / self.results[(row, "plain")].peak,
                              3.0))
        row = "resolve index -j 0"
        check(f"{row} at most 4x the plain per-file run", row, "resolve", row, "plain", 4.0)
        if (row, "resolve") in self.results:
            peaks.append((f"{row} peak memory under 1 GiB (MiB)",
                          self.results[(row, "resolve")].peak / 1024, 1024))
        checks += peaks
        if not checks:
            return
        print("-- targets")
        for text, value, limit in checks:
            print(f"{'met' if value <= limit else 'MISSED':<7} {text}: {value:.2f}")

    def instruction_table(self):
        if not self.counts:
            return
        print("-- instructions (callgrind, millions)")
        table = {}
        for name, label, count in self.counts:
            table.setdefault(name, {})[label] = count
        for name, counts in table.items():
            line = f"{name:<34}{counts['kelda'] / 1e6:>10.2f}"
            if "old" in counts:
                line += f"{counts['old'] / 1e6:>10.2f}{counts['kelda'] / counts['old']:>8.3f}"
            print(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("kelda")
    parser.add_argument("tools", help="the directory of the floor and peak binaries")
    parser.add_argument("--baseline", help="an older kelda binary, run in the same rounds")
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--rows", default=",".join(ROWS), help="of " + ",".join(ROWS))
    parser.add_argument("--instructions", action="store_true")
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    global PEAK
    args.kelda = os.path.abspath(args.kelda)
    args.floor = os.path.join(os.path.abspath(args.tools), "floor")
    PEAK = os.path.join(os.path.abspath(args.tools), "peak")
    if args.baseline:
        args.baseline = os.path.abspath(args.baseline)
    rows = args.rows.split(",")
    unknown = set(rows) - set(ROWS)
    if unknown:
        parser.error("unknown rows: " + ",".join(sorted(unknown)))
    # Listings and generated sources in memory, as the sources come from the
    # page cache: the figures are the programs', not the disk's.
    memory = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    scratch = tempfile.mkdtemp(prefix="kelda-bench-", dir=memory)
    bench = Bench(args, scratch)
    load = os.getloadavg()
    print(f"{args.rounds} rounds after one warm-up, each in a fresh random order (seed "
          f"{args.seed}); medians in ms; {bench.processors} processors; load "
          f"{load[0]:.1f} {load[1]:.1f} {load[2]:.1f}; scratch on {'tmpfs' if memory else 'disk'}")
    bench.header()
    try:
        for row in ROWS:
            if row in rows:
                getattr(bench, row)()
    finally:
        shutil.rmtree(scratch)
    bench.targets()
    bench.instruction_table()
    load = os.getloadavg()
    print(f"load at the end {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}")


if __name__ == "__main__":
    main()
