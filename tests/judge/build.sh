#!/bin/sh
# Builds the judge into BUILD_DIR (never into the source tree) and prints the
# path of the program. A second run with nothing changed only checks stamps.
#
#   build.sh BUILD_DIR
#
# Exits 77 when fpc or the compiler's sources are missing, so that a test
# built on the judge can skip.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: build.sh BUILD_DIR}
fpcsrc=${KELDA_FPCSRC:-/usr/share/fpcsrc/3.2.2}
compiler=$fpcsrc/compiler
msgfile=${KELDA_FPC_MSG:-/usr/lib/x86_64-linux-gnu/fpc/3.2.2/msg/errore.msg}

if ! command -v fpc >/dev/null 2>&1; then
  echo "judge: fpc is not installed (Debian: fp-compiler fp-units-rtl)" >&2
  exit 77
fi
if [ ! -f "$compiler/compiler.pas" ] || [ ! -f "$compiler/utils/msg2inc.pp" ]; then
  echo "judge: the compiler's sources are not in $compiler (Debian: fpc-source)" >&2
  exit 77
fi
if [ ! -f "$msgfile" ]; then
  echo "judge: the compiler's message file $msgfile is missing (Debian: fp-compiler)" >&2
  exit 77
fi

mkdir -p "$build/units" "$build/inc"
judge=$build/judge

# Up to date when the program is newer than its source, this script and the
# message file; the compiler's own units are taken as they are installed.
if [ -x "$judge" ] && [ "$judge" -nt "$here/judge.pp" ] && [ "$judge" -nt "$0" ] &&
   [ "$judge" -nt "$msgfile" ]; then
  echo "$judge"
  exit 0
fi

log=$build/build.log
: >"$log"
fail() {
  cat "$log" >&2
  echo "judge: $1" >&2
  exit 1
}

# The compiler's message tables are generated from its message file.
if [ ! -f "$build/inc/msgtxt.inc" ] || [ "$msgfile" -nt "$build/inc/msgtxt.inc" ]; then
  fpc -O1 -FE"$build" -FU"$build/units" "$compiler/utils/msg2inc.pp" >>"$log" 2>&1 ||
    fail "msg2inc did not build"
  (cd "$build/inc" && "$build/msg2inc" "$msgfile" msg msg) >>"$log" 2>&1 ||
    fail "msg2inc did not make the message tables"
fi

dirs="$compiler $compiler/x86_64 $compiler/x86 $compiler/systems"
paths=""
for d in $dirs; do
  paths="$paths -Fu$d -Fi$d"
done
# shellcheck disable=SC2086 # the paths are separate words
fpc -Mobjfpc -dx86_64 -O1 -vew $paths -Fi"$build/inc" -FU"$build/units" -FE"$build" \
  -o"$judge.new" "$here/judge.pp" >>"$log" 2>&1 || fail "the judge did not build"
mv "$judge.new" "$judge"
echo "$judge"
