#!/usr/bin/env bash
# Builds the Debian package, installs it with apt, runs the installed program
# from a directory of its own, removes the package and checks that nothing of
# it is left. The listings must be the ones the built program writes.
#   tests/package/package_test.sh BUILT_KELDA
set -euo pipefail
built=$(realpath "$1")
cd "$(dirname "$0")/../.."
top=$(pwd)
. scripts/packages.sh
require_packages man-db

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

package_state() { dpkg-query -W -f='${db:Status-Status}' kelda 2>/dev/null || true; }
state=$(package_state)
if [ -n "$state" ] && [ "$state" != not-installed ]; then
  echo "kelda is already installed ($state); this test would replace and remove it"
  exit 1
fi

scratch=$(mktemp -d)
installed=""
cleanup() {
  [ -z "$installed" ] || $sudo apt-get purge -y -q kelda >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
# apt reads the package as its own unprivileged user.
chmod 755 "$scratch"
mkdir "$scratch/deb" "$scratch/installed" "$scratch/built"

./scripts/package "$scratch/deb"
deb=$(ls "$scratch"/deb/kelda_*.deb)
installed=yes
$sudo apt-get install -y -q "$deb"

status=0
fail() { echo "FAIL: $*"; status=1; }

files=$(dpkg-query -L kelda)
for file in /usr/bin/kelda /usr/share/kelda/MSRESERV.DAT /usr/share/kelda/MSBUILT.DAT \
            /usr/share/kelda/TPRESERV.DAT /usr/share/kelda/TPBUILT.DAT \
            /usr/share/kelda/kelda-json.schema.json \
            /usr/share/man/man1/kelda.1.gz /usr/share/doc/kelda/copyright \
            /usr/share/doc/kelda/changelog.Debian.gz; do
  grep -qx "$file" <<<"$files" && [ -f "$file" ] || fail "not installed: $file"
done

[ "$(man -w kelda)" = /usr/share/man/man1/kelda.1.gz ] || fail "man -w kelda: $(man -w kelda 2>&1)"
version=$(dpkg-query -W -f='${Version}' kelda)
[ "$(/usr/bin/kelda --version)" = "kelda ${version%-*}" ] ||
  fail "--version says '$(/usr/bin/kelda --version)', the package $version"
zcat /usr/share/man/man1/kelda.1.gz | grep -q "^\.TH KELDA 1 \"[^\"]*\" \"kelda ${version%-*}\"" ||
  fail "the manual page does not name version ${version%-*}"

# Each dialect's word lists, found from a directory that holds none. The
# heading's time and date are the only difference allowed.
mask_time() { sed -E 's/[0-9 ][0-9]:[0-9]{2}( +)[0-9]{2}-[0-9]{2}-[0-9]{4}/hh:mm\1mm-dd-yyyy/'; }
for dialect in /MS /TP; do
  for program in installed built; do
    binary=/usr/bin/kelda
    [ $program = installed ] || binary=$built
    dir="$scratch/$program"
    rm -f "$dir"/*
    cp "$top/examples/payroll.pas" "$dir/"
    (cd "$dir" && "$binary" payroll /L /B /R $dialect </dev/null >screen.txt) ||
      fail "$program program, $dialect: exit status $?"
    if grep -q "is missing" "$dir/screen.txt" || ! grep -q "The program is finished." "$dir/screen.txt"; then
      fail "$program program, $dialect:"; cat "$dir/screen.txt"
    fi
    mask_time <"$dir/PAYROLL.LST" >"$dir/listing"
  done
  cmp "$scratch/installed/listing" "$scratch/built/listing" ||
    fail "$dialect: the installed program's listing differs from the built one's"
  grep -q $'^WriteLn -* *[0-9]' "$scratch/installed/listing" ||
    fail "$dialect: WriteLn is not in the builtin list"
done

$sudo apt-get remove -y -q kelda
installed=""
state=$(package_state)
[ -z "$state" ] || [ "$state" = not-installed ] || fail "after apt-get remove the package is $state"
while IFS= read -r path; do
  # Directories shared with other packages stay; everything of kelda goes.
  if [ -e "$path" ] && { [ ! -d "$path" ] || [[ $path == *kelda* ]]; }; then
    fail "left behind: $path"
  fi
done <<<"$files"
exit $status
