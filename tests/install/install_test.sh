#!/usr/bin/env bash
# Installs into a temporary prefix and runs the installed program from another
# directory: it must find its word lists through its own location.
set -euo pipefail
build_dir=$1
source_dir=$2
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for file in bin/kelda share/kelda/MSRESERV.DAT share/kelda/MSBUILT.DAT \
            share/kelda/TPRESERV.DAT share/kelda/TPBUILT.DAT share/kelda/kelda-json.schema.json \
            share/man/man1/kelda.1; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done

cp "$source_dir/examples/payroll.pas" "$work/"
cd "$work"
"$prefix/bin/kelda" payroll /b /r </dev/null >screen.txt
if grep -q "is missing" screen.txt; then
  echo "the installed program did not find its word lists:"; cat screen.txt; exit 1
fi
grep -q "The program is finished." screen.txt
# WRITELN is a builtin of the default dialect: it must sit in the builtin list.
tr -d '\r' <PAYROLL.LST | awk '/KELDA Builtin Procedures List/ {on=1} on && /^WriteLn / {found=1} END {exit !found}'
"$prefix/bin/kelda" --version | grep -q "^kelda "
