#!/bin/bash
# Finds the programs of Free Pascal's sources that the judge compiles here
# with the installed units, and prints programs.tsv: the path under the
# sources and the options it needs (besides its own directory as unit and
# include path). Every candidate is tried with each set of options in turn,
# each try with a time limit.
#
#   find_programs.sh BUILD_DIR >programs.tsv
set -u

here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: find_programs.sh BUILD_DIR}
fpcsrc=${KELDA_FPCSRC:-/usr/share/fpcsrc/3.2.2}
limit=${KELDA_JUDGE_TIME_LIMIT:-20}
jobs=${KELDA_JOBS:-4}

judge=$("$here/build.sh" "$build/judge") || exit $?
work=$build/find
rm -rf "$work"
mkdir -p "$work"

try_one() {
  file=$1
  dir=$(dirname "$file")
  out=$work/$(printf '%s' "$file" | tr '/' '_')
  for opts in "" "-Mobjfpc -Sh" "-Mdelphi"; do
    rm -rf "$out"
    mkdir -p "$out"
    # shellcheck disable=SC2086 # the options are separate words
    if timeout "$limit" "$judge" --out="$out/lines" -v0 -s -Fu"$fpcsrc/$dir" -Fi"$fpcsrc/$dir" \
         -FU"$out" -FE"$out" $opts "$fpcsrc/$file" >/dev/null 2>&1; then
      printf '%s\t%s\n' "$file" "$opts"
      rm -rf "$out"
      return
    fi
  done
  rm -rf "$out"
}
export judge work fpcsrc limit
export -f try_one

cd "$fpcsrc" || exit 1
# Candidates: the sources whose first word is PROGRAM.
find . -path ./compiler -prune -o \( -name '*.pp' -o -name '*.pas' -o -name '*.lpr' \) -print |
  sed 's|^\./||' | sort |
  while read -r f; do
    if grep -qiE '^[[:space:]]*program[[:space:]]' "$f" &&
       ! grep -qiE '^[[:space:]]*(unit|library)[[:space:]]' "$f"; then
      echo "$f"
    fi
  done >"$work/candidates"
echo "find_programs: $(wc -l <"$work/candidates") candidates" >&2
xargs -P "$jobs" -I{} bash -c 'try_one "$1"' _ {} <"$work/candidates" | sort
