#!/bin/sh
# Neovim's built-in client against kelda --lsp on a copy of the client
# fixture; the renamed program must still compile with fpc and hold none of
# the old names. Skipped (77) where nvim or fpc is absent.
set -eu
kelda=$1 fixture=$2 script=$3
for tool in nvim fpc; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$fixture"/*.pas "$work"/
# Neovim keeps its logs and state in the scratch directory, not in HOME.
XDG_CACHE_HOME=$work/.cache XDG_STATE_HOME=$work/.state XDG_DATA_HOME=$work/.data \
  NVIM_LOG_FILE=$work/.nvim.log KELDA=$kelda KELDA_WORK=$work timeout 60 nvim --headless -u NONE -i NONE -n \
  -c "luafile $script" </dev/null
if grep -niw -e Twice -e FCount "$work"/*.pas; then
  echo "old names left after the renames" >&2
  exit 1
fi
cd "$work"
fpc -FE. tally.pas >fpc.log 2>&1 || { cat fpc.log >&2; exit 1; }
[ "$(./tally)" = 13 ] || { echo "the renamed program prints $(./tally), not 13" >&2; exit 1; }
