#!/usr/bin/env bash
# Fails when a file under src/X includes a header of a folder above X in the
# layer order, bottom to top:
#   system < console < options < symbols < scanner < resolve < units < report < driver
# with server beside driver at the top (the faces hand over to it).
# Known exceptions stand in an allow-list, one include a line as
#   src/FOLDER/FILE FOLDER/HEADER
# (blank lines and lines from # on are ignored). An entry that no longer
# occurs fails the check too, so that the list only ever shrinks.
#
# Usage: check_layers.sh SOURCE_ROOT ALLOW_LIST
set -euo pipefail
root=${1:?source root}
allow=${2:?allow-list}

layers=(system console options symbols scanner resolve units report driver)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done
rank[server]=${rank[driver]}

declare -A allowed seen
while IFS= read -r line || [[ -n $line ]]; do
  line=${line%%#*}
  read -r file header rest <<<"$line" || true
  [[ -z ${file:-} ]] && continue
  if [[ -z ${header:-} || -n ${rest:-} ]]; then
    echo "$allow: not 'src/FOLDER/FILE FOLDER/HEADER': $line" >&2
    exit 2
  fi
  allowed["$file $header"]=1
done <"$allow"

failed=0
cd "$root"
for dir in src/*/; do
  folder=$(basename "$dir")
  if [[ -z ${rank[$folder]+set} ]]; then
    echo "src/$folder: a folder that has no place in the layer order" >&2
    failed=1
  fi
done

while IFS= read -r file; do
  folder=${file#src/}
  folder=${folder%%/*}
  [[ -z ${rank[$folder]+set} ]] && continue
  while IFS= read -r header; do
    target=${header%%/*}
    [[ -z ${rank[$target]+set} ]] && continue
    ((rank[$target] <= rank[$folder])) && continue
    key="$file $header"
    if [[ -n ${allowed[$key]+set} ]]; then
      seen[$key]=1
    else
      echo "$file includes $header: $target is above $folder" >&2
      failed=1
    fi
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([A-Za-z0-9_]+\/[^">]+)[">].*/\1/p' "$file")
done < <(find src -type f \( -name '*.h' -o -name '*.cc' \) | sort)

for key in "${!allowed[@]}"; do
  if [[ -z ${seen[$key]+set} ]]; then
    echo "$allow: '$key' no longer occurs: remove it from the list" >&2
    failed=1
  fi
done
exit "$failed"
