"""Times kelda, ctags -x and wc -w on the same inputs and prints ratios.

Whole-process times are medians of hyperfine runs; peak memory is GNU time's
maximum resident set size. The per-byte cost subtracts the time kelda takes
on an empty file, so that start-up does not swamp small inputs. The real
files are then run once per dialect, and the largest Free Pascal source, which
fits only the FPC tables, with /FPC.
"""
import json
import os
import pty
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = int(os.environ.get("BENCH_RUNS", "10"))
FPC_SOURCE = "/usr/share/fpcsrc"


def median_ms(argv, cwd, runs=RUNS):
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", "2", "--runs", str(runs),
                        "--export-json", report.name, "--", subprocess.list2cmdline(argv)],
                       cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(report.name) as data:
            return json.load(data)["results"][0]["median"] * 1000


def pty_ms(argv, cwd, runs=RUNS):
    """Median wall time of a run whose console is a pseudo-terminal, as a user
    meets it; the output is read as a terminal would."""
    times = []
    for _ in range(runs + 2):
        start = time.perf_counter()
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(cwd)
            os.environ["TERM"] = "xterm"
            os.execvp(argv[0], argv)
        while True:
            try:
                if not os.read(fd, 65536):
                    break
            except OSError:
                break
        os.waitpid(pid, 0)
        os.close(fd)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times[2:])


def peak_kib(argv, cwd):
    with tempfile.NamedTemporaryFile() as report:
        subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M"] + argv, cwd=cwd,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        return int(open(report.name).read().split()[-1])


def status(argv, cwd):
    return subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode


def generated_inputs(directory):
    """The worst cases, each written once into the directory."""
    cases = {}

    def write(name, text):
        path = os.path.join(directory, name)
        with open(path, "w") as out:
            out.write(text)
        cases[name] = path

    write("ascending-3000.pas", "".join(f"A{i:05d} := 0;\n" for i in range(3000)))
    write("one-ident-20000.pas", "x := x;\n" * 20000)
    write("lines-32767.pas",
          "".join(f"  {{ line {i} }}\n" if i % 2 else f"  v{i % 500} := 0;\n" for i in range(32767)))
    write("comment-1mb.pas", "{" + ("comment text " * 80 + "\n") * 1000 + "}\nbegin end.\n")
    write("string-1mb.pas", "s := '" + ("string text " * 85 + "\n") * 1000 + "';\n")
    return cases


def real_inputs(kelda, scratch):
    """The largest Free Pascal sources that fit the tables, and a few mid-sized ones."""
    candidates = []
    for root, _, files in os.walk(FPC_SOURCE):
        for name in files:
            if name.endswith((".pas", ".pp")):
                path = os.path.join(root, name)
                candidates.append((os.path.getsize(path), path))
    candidates.sort(reverse=True)
    chosen, mid = [], []
    for _, path in candidates:
        if len(chosen) == 4:
            break
        if fits(kelda, path, scratch):
            chosen.append(path)
    for size, path in candidates:
        if 20000 <= size <= 60000 and len(mid) < 3 and fits(kelda, path, scratch):
            mid.append(path)
    return {os.path.relpath(p, FPC_SOURCE): p for p in chosen + mid}


DIALECTS = ("MS", "TP", "FPC")


def kelda_command(kelda, dialect="MS"):
    return [kelda, "IN.PAS", "OUT.LST", "/L", "/B", "/R", "/" + dialect]


def largest_source():
    sizes = []
    for root, _, files in os.walk(FPC_SOURCE):
        for name in files:
            if name.endswith((".pas", ".pp")):
                path = os.path.join(root, name)
                sizes.append((os.path.getsize(path), path))
    return max(sizes)[1]


def dialect_rows(kelda, real, scratch):
    """Each real file in each dialect: its time beside the MS run's and ctags'."""
    print("-- dialects on the real files (times in ms)")
    print(f"{'file':<44}{'dialect':>8}{'kelda':>8}{'ctags':>8}{'/MS':>8}{'k/ctags':>8}{'KiB':>7}")
    ratios = {dialect: [] for dialect in DIALECTS}
    for name, path in real.items():
        shutil.copyfile(path, os.path.join(scratch, "IN.PAS"))
        c = median_ms(["ctags", "-x", "--language-force=Pascal", path], scratch)
        times = {}
        for dialect in DIALECTS:
            command = kelda_command(kelda, dialect)
            code = status(command, scratch)
            times[dialect] = median_ms(command, scratch)
            peak = peak_kib(command, scratch)
            note = "" if code == 0 else f"  exit {code}"
            print(f"{name[-43:]:<44}{dialect:>8}{times[dialect]:>8.2f}{c:>8.2f}"
                  f"{times[dialect] / times['MS']:>8.2f}{times[dialect] / c:>8.2f}{peak:>7}{note}")
            ratios[dialect].append((times[dialect] / times["MS"], times[dialect] / c))
    return ratios


def largest_row(kelda, scratch):
    path = largest_source()
    shutil.copyfile(path, os.path.join(scratch, "IN.PAS"))
    command = kelda_command(kelda, "FPC")
    code = status(command, scratch)
    k = median_ms(command, scratch)
    c = median_ms(["ctags", "-x", "--language-force=Pascal", path], scratch)
    peak = peak_kib(command, scratch)
    note = "" if code == 0 else f"  exit {code}"
    print(f"-- the largest source with /FPC: {os.path.relpath(path, FPC_SOURCE)}, "
          f"{os.path.getsize(path)} bytes")
    print(f"kelda {k:.2f} ms, ctags {c:.2f} ms, k/ctags {k / c:.2f}, peak {peak} KiB{note}")
    return k / c, peak, code


def form_commands(kelda):
    """The same run as the page and as JSON: the program always on the page,
    every list in both."""
    return {"html": [kelda, "IN.PAS", "OUT.HTM", "/HTML", "/B", "/R"],
            "json": [kelda, "--format=json", "-q", "-b", "-r", "-o", "OUT.JSON", "IN.PAS"]}


def fits(kelda, path, scratch):
    shutil.copyfile(path, os.path.join(scratch, "IN.PAS"))
    return status(kelda_command(kelda), scratch) == 0


def main():
    kelda = os.path.abspath(sys.argv[1])
    # The runs work in memory where the machine has it: emptying a listing on
    # a journalled disk costs more than the whole run on a small source, and
    # that is the file system's work, not the program's.
    memory = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None
    scratch = tempfile.mkdtemp(prefix="kelda-bench-", dir=memory)
    generated_dir = os.path.join(scratch, "generated")
    os.mkdir(generated_dir)
    real = real_inputs(kelda, scratch)
    generated = generated_inputs(generated_dir)

    open(os.path.join(scratch, "IN.PAS"), "w").close()
    empty = median_ms(kelda_command(kelda), scratch)
    # The pty column adds the plain start of a process back, so that it reads
    # like the others.
    empty_plain = median_ms(["true"], scratch)
    pty_alone = pty_ms(["true"], scratch)
    print(f"{RUNS} runs each, medians; console to /dev/null except in the pty column;")
    print(f"working directory on {'tmpfs' if memory else 'the temporary directory'}")
    print(f"kelda on an empty file: {empty:.2f} ms (subtracted for ns/byte)")
    print(f"starting a process in a pty: {pty_alone:.2f} ms (subtracted from the pty column)")
    print(f"{'file':<44}{'bytes':>9}{'kelda':>8}{'pty':>8}{'ctags':>8}{'wc -w':>8}"
          f"{'k/ctags':>8}{'k/wc':>6}{'ns/B':>6}{'KiB':>6}")
    rows = {"real": [], "generated": []}
    for group, inputs in (("real", real), ("generated", generated)):
        print(f"-- {group} (times in ms)")
        for name, path in inputs.items():
            shutil.copyfile(path, os.path.join(scratch, "IN.PAS"))
            size = os.path.getsize(path)
            command = kelda_command(kelda)
            code = status(command, scratch)
            k = median_ms(command, scratch)
            kp = pty_ms(command, scratch) - pty_alone + empty_plain
            c = median_ms(["ctags", "-x", "--language-force=Pascal", path], scratch)
            w = median_ms(["wc", "-w", path], scratch)
            per_byte = max(k - empty, 0) / size * 1e6
            peak = peak_kib(command, scratch)
            note = "" if code == 0 else f"  exit {code}"
            print(f"{name[-43:]:<44}{size:>9}{k:>8.2f}{kp:>8.2f}{c:>8.2f}{w:>8.2f}"
                  f"{k / c:>8.2f}{k / w:>6.2f}{per_byte:>6.1f}{peak:>6}{note}")
            rows[group].append((k / c, k / w, per_byte, peak))

    # The page and JSON against the text run of the same file.
    print("-- forms (times in ms; ratios to the text run)")
    print(f"{'file':<44}{'text':>8}{'html':>8}{'json':>8}{'h/t':>6}{'j/t':>6}{'KiB h':>7}{'KiB j':>7}")
    forms = []
    for name, path in list(real.items()) + list(generated.items()):
        shutil.copyfile(path, os.path.join(scratch, "IN.PAS"))
        commands = form_commands(kelda)
        t = median_ms(kelda_command(kelda), scratch)
        h = median_ms(commands["html"], scratch)
        j = median_ms(commands["json"], scratch)
        ph = peak_kib(commands["html"], scratch)
        pj = peak_kib(commands["json"], scratch)
        print(f"{name[-43:]:<44}{t:>8.2f}{h:>8.2f}{j:>8.2f}{h / t:>6.2f}{j / t:>6.2f}{ph:>7}{pj:>7}")
        forms.append((h / t, j / t, max(ph, pj)))
    ratios = dialect_rows(kelda, real, scratch)
    largest_ratio, largest_peak, largest_code = largest_row(kelda, scratch)
    shutil.rmtree(scratch)

    real_rows, worst_rows = rows["real"], rows["generated"]
    real_per_byte = statistics.median(r[2] for r in real_rows)
    checks = [
        ("kelda/ctags at most 0.5 on every real file", max(r[0] for r in real_rows), 0.5),
        ("kelda/wc at most 1.0 on every real file", max(r[1] for r in real_rows), 1.0),
        ("worst-case ns/byte at most 2x the real files' median "
         f"({real_per_byte:.1f})", max(r[2] for r in worst_rows) / real_per_byte, 2.0),
        ("peak memory under 8 MiB (KiB)", max(r[3] for r in real_rows + worst_rows), 8192),
        ("html at most 3x the text run on every file", max(f[0] for f in forms), 3.0),
        ("json at most 1.5x the text run on every file", max(f[1] for f in forms), 1.5),
        ("peak memory of html and json under 8 MiB (KiB)", max(f[2] for f in forms), 8192),
        ("/FPC at most 1.2x the MS run on every real file",
         max(r[0] for r in ratios["FPC"]), 1.2),
        ("/FPC at most 0.5x ctags -x on every real file", max(r[1] for r in ratios["FPC"]), 0.5),
        ("/FPC peak memory on the largest source under 16 MiB (KiB)", largest_peak, 16384),
        ("/FPC on the largest source exits 0", largest_code, 0),
    ]
    print("-- targets")
    for text, value, limit in checks:
        verdict = "met" if value <= limit else "MISSED"
        print(f"{verdict:<8}{text}: {value:.2f}")


if __name__ == "__main__":
    main()
