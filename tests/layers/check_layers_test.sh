#!/usr/bin/env bash
# The layer check on small trees: what it lets through and what it refuses.
set -uo pipefail
check=$(dirname "$0")/check_layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# tree FILE=LINE... : a fresh tree under $work/tree holding those lines.
tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/src"/{system,console,options,symbols,scanner,report,driver}
  for spec in "$@"; do
    mkdir -p "$work/tree/$(dirname "${spec%%=*}")"
    printf '%s\n' "${spec#*=}" >>"$work/tree/${spec%%=*}"
  done
}

# expect STATUS MESSAGE ALLOW-LINES : runs the check, compares status and
# that MESSAGE (if any) is on standard error.
expect() {
  local status=$1 message=$2 allow=$3
  printf '%s' "$allow" >"$work/allow.txt"
  "$check" "$work/tree" "$work/allow.txt" 2>"$work/err"
  local got=$?
  if [[ $got != "$status" ]] || { [[ -n $message ]] && ! grep -qF -- "$message" "$work/err"; }; then
    echo "FAIL ($name): status $got, wanted $status with '$message'; said:" >&2
    cat "$work/err" >&2
    failures=$((failures + 1))
  fi
}

name="includes down and within a folder pass"
tree 'src/driver/a.cc=#include "report/r.h"' 'src/report/r.h=#include "report/s.h"' \
  'src/system/s.cc=#include <sys/stat.h>' 'src/console/c.cc=  #  include "system/x.h"'
expect 0 "" ""

name="an include up the layers fails"
tree 'src/scanner/s.cc=#include "report/r.h"'
expect 1 "src/scanner/s.cc includes report/r.h: report is above scanner" ""

name="an angle-bracket include up the layers fails"
tree 'src/system/s.h=#include <console/c.h>'
expect 1 "src/system/s.h includes console/c.h" ""

name="an allowed include passes"
tree 'src/scanner/s.cc=#include "report/r.h"'
expect 0 "" $'# comment\n\nsrc/scanner/s.cc report/r.h  # still here\n'

name="an allow-list entry that no longer occurs fails"
tree 'src/scanner/s.cc=#include "symbols/t.h"'
expect 1 "'src/scanner/s.cc report/r.h' no longer occurs" $'src/scanner/s.cc report/r.h\n'

name="an allowed include does not cover another file"
tree 'src/scanner/s.cc=#include "report/r.h"' 'src/scanner/t.cc=#include "report/r.h"'
expect 1 "src/scanner/t.cc includes report/r.h" $'src/scanner/s.cc report/r.h\n'

name="the server and the faces beside it include each other and every layer"
tree 'src/driver/main.cc=#include "server/l.h"' 'src/server/l.cc=#include "driver/f.h"' \
  'src/server/m.cc=#include "system/x.h"'
expect 0 "" ""

name="no layer below includes the server"
tree 'src/report/r.cc=#include "server/l.h"'
expect 1 "src/report/r.cc includes server/l.h: server is above report" ""

name="a folder outside the order fails"
tree 'src/parser/p.cc=#include "system/x.h"'
expect 1 "src/parser: a folder that has no place in the layer order" ""

name="a malformed allow-list line is refused"
tree
expect 2 "not 'src/FOLDER/FILE FOLDER/HEADER'" $'src/scanner/s.cc\n'

exit $((failures > 0))
