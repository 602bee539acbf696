#!/usr/bin/env bash
# Cross-references every .pas and .pp file of Free Pascal's sources with /FPC:
# each run must end with status 0, and none may find its tables full.
# Usage: fpc_source_test.sh KELDA [SOURCE_DIRECTORY]
set -euo pipefail
kelda=$1
sources=${2:-/usr/share/fpcsrc}
[ -d "$sources" ] || { echo "no sources at $sources (Debian package fpc-source)"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One worker a directory: the input is linked in as IN.PAS, since the DOS
# face's names cannot hold a "/".
check() {
  local work
  work=$(mktemp -d -p "$scratch")
  cd "$work"
  for file in "$@"; do
    ln -sf "$file" IN.PAS
    local status=0
    "$kelda" IN.PAS OUT.LST /FPC /B /R </dev/null >screen.txt 2>&1 || status=$?
    if [ "$status" -ne 0 ] || grep -q "Tables full" screen.txt; then
      echo "FAILED (status $status): $file"
      tail -n 3 screen.txt
    fi
  done
}
export -f check
export kelda scratch

count=$(find "$sources" -type f \( -name '*.pas' -o -name '*.pp' \) | wc -l)
failures=$(find "$sources" -type f \( -name '*.pas' -o -name '*.pp' \) -print0 |
  xargs -0 -n 100 -P 4 bash -c 'check "$@"' check)
if [ -n "$failures" ]; then
  echo "$failures"
  echo "$(grep -c '^FAILED' <<<"$failures") of $count files failed"
  exit 1
fi
echo "all $count files: status 0, tables never full"
