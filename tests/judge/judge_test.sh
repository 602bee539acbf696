#!/bin/sh
# The judge builds, and on each fixture program prints the declarations and
# references of its golden file (the lines about the fixtures' own files).
#
#   judge_test.sh BUILD_DIR
#
# KELDA_UPDATE_GOLDEN=1 writes the golden files instead of comparing.
set -u

here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: judge_test.sh BUILD_DIR}

judge=$("$here/build.sh" "$build/judge")
status=$?
if [ $status -ne 0 ]; then
  exit $status
fi
# The golden files hold positions inside the installed System unit.
version=$(fpc -iV)
if [ "$version" != 3.2.2 ]; then
  echo "judge: the golden files are of fpc 3.2.2, this is $version; skipped" >&2
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/fixtures/*.pp "$work"
cd "$work" || exit 1
ls "$here/fixtures" >own.list

failed=0
for golden in "$here"/golden/*.txt; do
  name=$(basename "$golden" .txt)
  mkdir -p "out-$name"
  if ! "$judge" --out="$name.all" -v0 -s -Fu. -FU"out-$name" -FE"out-$name" "$name.pp" \
       >"$name.log" 2>&1; then
    echo "FAIL $name: the judge did not compile it" >&2
    cat "$name.log" >&2
    failed=1
    continue
  fi
  # Only lines that start in a fixture's own file.
  awk -F '\t' 'FNR == NR { own[$0] = 1; next } own[$2]' \
    own.list "$name.all" >"$name.txt"
  if [ "${KELDA_UPDATE_GOLDEN:-}" = 1 ]; then
    cp "$name.txt" "$golden"
  elif ! diff -u "$golden" "$name.txt"; then
    echo "FAIL $name: the judge's lines differ from golden/$name.txt" >&2
    failed=1
  fi
done

# A source that does not compile gives no lines and the compiler's status;
# an argument that the compiler would split is refused.
printf 'program broken;\nbegin\n  Undeclared := 1;\nend.\n' >broken.pp
if "$judge" --out=broken.all -v0 -s -FUout-broken broken.pp >broken.log 2>&1; then
  echo "FAIL: a source that does not compile was accepted" >&2
  failed=1
elif [ -s broken.all ]; then
  echo "FAIL: a source that does not compile gave lines" >&2
  failed=1
fi
if "$judge" --out=blank.all "-Fuwith blank" broken.pp >blank.log 2>&1 ||
   ! grep -q 'blank' blank.log; then
  echo "FAIL: an argument with a blank was not refused" >&2
  failed=1
fi
exit $failed
