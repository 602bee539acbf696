#!/usr/bin/env python3
"""The include files the compiler reads against those KELDA reads, over the
programs of programs.tsv (or every Nth of them).

    include_sweep.py KELDA [--every N] [--jobs N]

For each program, `fpc -vt` says every include file it starts reading; the
numbered listing of `kelda -d fpc -l` names every include file where it
begins. Only the program's own include files count, at any depth: those of
units the compiler builds from source along the way are not KELDA's to read.
Both lists, in reading order and as real paths, must be equal. Exits 77
without fpc or Free Pascal's sources, 1 on a difference.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import sweep  # noqa: E402

# fpmake.pp(25,2)  Start reading includefile /abs/fpmake_proc.inc
STARTS = re.compile(r"^(.*?)\((\d+)(?:,\d+)?\)\s+Start reading includefile (.*)$")
HEADING = "       ---- "
MODES = {"-Mobjfpc": "objfpc", "-Mdelphi": "delphi", "-Mtp": "tp", "-Mfpc": "fpc",
         "-Mmacpas": "macpas", "-Miso": "iso", "-Mdelphiunicode": "delphiunicode"}


def compiler_reads(path, opts, scratch):
    """The include files of the program that fpc reads, or None when it
    does not compile."""
    src = os.path.join(sweep.FPCSRC, path)
    d = os.path.dirname(src)
    out = os.path.join(scratch, path.replace("/", "_"))
    os.makedirs(out, exist_ok=True)
    cmd = ["fpc", "-vt", "-s", "-Fu" + d, "-Fi" + d, "-FU" + out, "-FE" + out] + opts + [src]
    try:
        done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=sweep.TIME_LIMIT)
    except subprocess.TimeoutExpired:
        return None
    if done.returncode != 0:
        return None
    # The messages name the file they come from by its last component.
    own = {os.path.basename(src)}
    read = []
    for line in done.stdout.decode("utf-8", "surrogateescape").splitlines():
        found = STARTS.match(line)
        if found is None or found.group(1) not in own:
            continue
        included = found.group(3).strip()
        read.append(os.path.realpath(included))
        own.add(os.path.basename(included))
    return read


def kelda_reads(kelda, path, opts):
    """The include files KELDA's listing shows, in order."""
    src = os.path.join(sweep.FPCSRC, path)
    cmd = [kelda, "-q", "--no-config", "-d", "fpc", "-l", "--no-warnings",
           "-I", os.path.dirname(src), "-o", "-"]
    cmd += ["--mode=" + MODES[o] for o in opts if o in MODES]
    cmd.append(src)
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if done.returncode not in (0, 1):
        return f"kelda ended with status {done.returncode}"
    read = []
    for line in done.stdout.decode("utf-8", "surrogateescape").splitlines():
        if line.startswith(HEADING) and not line.startswith(HEADING + "end of "):
            read.append(os.path.realpath(line[len(HEADING):]))
    return read


def one(kelda, path, opts, scratch):
    compiler = compiler_reads(path, opts, scratch)
    if compiler is None:
        return path, None, None
    return path, compiler, kelda_reads(kelda, path, opts)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kelda")
    parser.add_argument("--every", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=3)
    args = parser.parse_args()
    if shutil.which("fpc") is None or not os.path.isdir(sweep.FPCSRC):
        print("include_sweep: fpc or Free Pascal's sources not installed; skipped")
        return 77
    programs = list(sweep.programs())[::args.every]
    compared = with_includes = files = 0
    differences = []
    with tempfile.TemporaryDirectory() as scratch, \
            concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        runs = [pool.submit(one, os.path.abspath(args.kelda), path, opts, scratch)
                for path, opts in programs]
        for run in runs:
            path, compiler, kelda = run.result()
            if compiler is None:
                continue
            compared += 1
            with_includes += bool(compiler)
            files += len(compiler)
            if kelda != compiler:
                differences.append(f"{path}:\n  fpc reads   {compiler}\n  kelda reads {kelda}")
    print(f"{compared} programs compiled, {with_includes} of them reading {files} include "
          f"files; {len(differences)} read other files")
    for difference in differences[:10]:
        print(difference)
    return 1 if differences or compared == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
