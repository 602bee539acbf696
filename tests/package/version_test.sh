#!/usr/bin/env bash
# The version the build was configured with is the one of the changelog's
# newest entry, and the program, the manual page and the README say the same.
set -euo pipefail
configured=$1
program=$2
manual_page=$3
source_dir=$4
status=0
fail() { echo "$*"; status=1; }

if command -v dpkg-parsechangelog >/dev/null; then
  package_version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
else
  package_version=$(sed -n '1s/^kelda (\([^)]*\)).*/\1/p' "$source_dir/debian/changelog")
fi
changelog=${package_version%-*}
[ "$changelog" = "$configured" ] ||
  fail "debian/changelog says $changelog, the build was configured with $configured"

printed=$("$program" --version)
[ "$printed" = "kelda $changelog" ] || fail "--version says '$printed', debian/changelog $changelog"

# .TH KELDA 1 "date" "kelda X.Y.Z" "User Commands"
heading=$(sed -n 's/^\.TH KELDA 1 "[^"]*" "\([^"]*\)".*/\1/p' "$manual_page")
[ "$heading" = "kelda $changelog" ] || fail "the manual page says '$heading', debian/changelog $changelog"

# The README may name the package file or the version; the banner's
# "Version 1.0" is the screen's own text, not a release number.
while read -r named; do
  [ "$named" = "$changelog" ] || fail "the README names version $named, debian/changelog $changelog"
done < <(grep -oE '(kelda[ _]|version )[0-9]+\.[0-9]+\.[0-9]+' "$source_dir/README.md" |
  grep -oE '[0-9]+\.[0-9]+\.[0-9]+$' || true)
exit $status
