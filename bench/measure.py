"""Times kelda, ctags -x and wc -w on the same inputs and prints ratios."""
import os
import pty
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = int(os.environ.get("BENCH_RUNS", "7"))
FPC_SOURCE = "/usr/share/fpcsrc"


def run_once(argv, cwd, in_pty=False):
    """Runs a command; returns (seconds, peak RSS in KiB, exit status)."""
    start = time.perf_counter()
    if in_pty:
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(cwd)
            os.execvp(argv[0], argv)
        while True:
            try:
                ready, _, _ = select.select([fd], [], [], 1.0)
                if ready and not os.read(fd, 65536):
                    break
            except OSError:
                break
        _, status, usage = os.wait4(pid, 0)
        os.close(fd)
    else:
        with open(os.devnull, "wb") as null, open(os.devnull, "rb") as empty:
            proc = subprocess.Popen(argv, cwd=cwd, stdout=null, stderr=null, stdin=empty)
            _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    return seconds, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def median_time(argv, cwd, in_pty=False):
    times, peak, code = [], 0, 0
    for _ in range(RUNS):
        seconds, rss, code = run_once(argv, cwd, in_pty)
        times.append(seconds)
        peak = max(peak, rss)
    return statistics.median(times), peak, code


def generated_inputs(directory):
    """Worst cases: each written once into the directory."""
    cases = {}

    def write(name, text):
        path = os.path.join(directory, name)
        with open(path, "w") as out:
            out.write(text)
        cases[name] = path

    write("ascend.pas", "".join(f"A{i:05d} := 0;\n" for i in range(3000)))
    write("oneident.pas", "x := x;\n" * 20000)
    write("lines32k.pas", "".join(f"a := b + c{i % 50};\n" for i in range(32767)))
    write("comment.pas", "{" + ("comment text " * 80 + "\n") * 1000 + "}\nbegin end.\n")
    write("string.pas", "s := '" + ("string text " * 85 + "\n") * 1000 + "';\n")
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
    for size, path in candidates:
        if len(chosen) >= 4:
            break
        if fits(kelda, path, scratch):
            chosen.append(path)
    for size, path in candidates:
        if 20000 <= size <= 60000 and len(mid) < 3 and fits(kelda, path, scratch):
            mid.append(path)
    return {os.path.basename(p): p for p in chosen + mid}


def fits(kelda, path, scratch):
    shutil.copyfile(path, os.path.join(scratch, "IN.PAS"))
    _, _, code = run_once([kelda, "IN.PAS", "OUT.LST", "/L", "/B", "/R"], scratch)
    return code == 0


def main():
    kelda = os.path.abspath(sys.argv[1])
    scratch = tempfile.mkdtemp(prefix="kelda-bench-")
    generated_dir = os.path.join(scratch, "generated")
    os.mkdir(generated_dir)
    data = os.path.join(os.path.dirname(os.path.dirname(kelda)), "share", "kelda")
    for name in os.listdir(data):
        shutil.copy(os.path.join(data, name), scratch)
    real = real_inputs(kelda, scratch)
    generated = generated_inputs(generated_dir)
    header = f"{'file':<24}{'bytes':>10}{'kelda ms':>10}{'pty ms':>9}{'ctags ms':>10}" \
             f"{'wc ms':>8}{'k/ctags':>9}{'k/wc':>7}{'ns/byte':>9}{'peak KiB':>10}"
    print(f"{RUNS} runs each, medians; console to /dev/null unless 'pty'")
    print(header)
    for group, inputs in (("real", real), ("generated", generated)):
        print(f"-- {group}")
        for name, path in inputs.items():
            shutil.copyfile(path, os.path.join(scratch, "IN.PAS"))
            size = os.path.getsize(path)
            argv = [kelda, "IN.PAS", "OUT.LST", "/L", "/B", "/R"]
            k, peak, code = median_time(argv, scratch)
            kp, _, _ = median_time(argv, scratch, in_pty=True)
            c, _, _ = median_time(["ctags", "-x", "--language-force=Pascal", path], scratch)
            w, _, _ = median_time(["wc", "-w", path], scratch)
            status = "" if code == 0 else f"  (exit {code})"
            print(f"{name[:23]:<24}{size:>10}{k*1000:>10.2f}{kp*1000:>9.2f}{c*1000:>10.2f}"
                  f"{w*1000:>8.2f}{k/c:>9.2f}{k/w:>7.2f}{k/size*1e9:>9.1f}{peak:>10}{status}")
    shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
