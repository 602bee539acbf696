"""Times kelda over a whole source tree in one process against wc -w over the
same files, serially and in parallel, and prints the ratios and targets.

The files are those of the Free Pascal source tree (*.pas, *.pp) taken once
per listing name: the first, in path order, of the files whose last
component without its extension is the same, so that no two listings
collide. Times are medians of whole-process wall times; peak memory is GNU
time's maximum resident set size. The listings are written to /dev/shm.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = int(os.environ.get("BENCH_RUNS", "7"))
TREE = os.environ.get("BENCH_TREE", "/usr/share/fpcsrc/3.2.2")
PARALLEL = 15


def tree_files():
    found = []
    for directory, _, names in os.walk(TREE):
        for name in names:
            if name.endswith((".pas", ".pp")):
                found.append(os.path.join(directory, name))
    found.sort()
    seen = set()
    files = []
    for path in found:
        stem = os.path.splitext(os.path.basename(path))[0]
        if stem not in seen:
            seen.add(stem)
            files.append(path)
    return len(found), files


def median_s(run, runs=RUNS):
    times = []
    for _ in range(runs + 1):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times[1:])  # the first only warms the caches


def xargs_wc(files, jobs):
    listing = "\0".join(files).encode()
    argv = ["xargs", "-0"] + (["-P", str(jobs)] if jobs > 1 else []) + ["wc", "-w"]
    return lambda: subprocess.run(argv, input=listing, stdout=subprocess.DEVNULL, check=True)


def kelda_argv(kelda, directory, jobs, files):
    return [kelda, "-q", "-O", directory, "-b", "-r", "-j", str(jobs), "--"] + files


def kelda_run(argv):
    # Status 1 is expected: a few of the files fill the tables.
    def run():
        done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if done.returncode not in (0, 1):
            sys.exit("kelda failed with status %d" % done.returncode)
    return run


def peak_kib(argv):
    with tempfile.NamedTemporaryFile() as report:
        subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M"] + argv,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(open(report.name).read().split()[-1])


def main():
    kelda = os.path.abspath(sys.argv[1])
    total, files = tree_files()
    size = sum(os.path.getsize(path) for path in files)
    processors = os.cpu_count()
    # The listings go to memory, as the sources come from the page cache: the
    # figures are those of the program, not of the disk.
    out = tempfile.mkdtemp(prefix="kelda-scale-",
                           dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        wc_serial = median_s(xargs_wc(files, 1))
        wc_parallel = median_s(xargs_wc(files, PARALLEL))
        one = kelda_argv(kelda, out, 1, files)
        every = kelda_argv(kelda, out, 0, files)
        kelda_one = median_s(kelda_run(one))
        kelda_every = median_s(kelda_run(every))
        listings = len(os.listdir(out))
        memory_one = peak_kib(one)
        memory_every = peak_kib(every)
    finally:
        shutil.rmtree(out)

    jobs = min(processors, len(files))
    per_job = (memory_every - memory_one) / max(1, jobs - 1)
    print("%d of the %d sources of %s (one per listing name), %.1f MB, %d processors;"
          % (len(files), total, TREE, size / 1e6, processors))
    print("%d runs each, medians; %d listings written" % (RUNS, listings))
    print("%-40s %9s" % ("", "seconds"))
    print("%-40s %9.3f" % ("xargs wc -w", wc_serial))
    print("%-40s %9.3f" % ("xargs -P %d wc -w" % PARALLEL, wc_parallel))
    print("%-40s %9.3f" % ("kelda -O DIR -b -r -j 1", kelda_one))
    print("%-40s %9.3f" % ("kelda -O DIR -b -r -j 0", kelda_every))
    print("peak memory: -j 1 %d KiB, -j 0 (%d jobs) %d KiB, %.0f KiB for each job beyond the first"
          % (memory_one, jobs, memory_every, per_job))
    print("-- targets")
    targets = [
        ("kelda -j 1 at most 1.5x the serial wc -w", kelda_one / wc_serial, 1.5),
        ("kelda -j 0 at most 3x the parallel wc -w", kelda_every / wc_parallel, 3.0),
        ("memory for each further job under 8 MiB (KiB)", per_job, 8192),
    ]
    for label, value, limit in targets:
        print("%-7s %s: %.2f" % ("met" if value <= limit else "MISSED", label, value))


if __name__ == "__main__":
    main()
