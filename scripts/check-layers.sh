#!/usr/bin/env bash
# Holds the tree to the one list of layers, src/layers.txt:
# - every folder of src/ has a line there and every line a folder, and a layer names
#   only layers listed above it (so the arrows point one way);
# - every include between folders points down: a file may include its own folder and
#   the folders its layer's line names;
# - the table of docs/layers.md and the code-layout table of README.md say the same.
# Each fault is printed with its file and line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root/src"
declare -A below=()
order=()
bad=0
while read -r name part rest; do
  [[ -z "$name" || "$name" == \#* || "$name" == flags: ]] && continue
  for dep in $rest; do
    if [[ ! -v below[$dep] ]]; then
      echo "src/layers.txt: $name names $dep, which is not a layer listed above it"
      bad=1
    fi
  done
  case "$part" in
    core | front | program) ;;
    *)
      echo "src/layers.txt: $name: part \"$part\" is not core, front or program"
      bad=1
      ;;
  esac
  below[$name]="$rest"
  order+=("$name")
  if [ ! -d "$name" ]; then
    echo "src/layers.txt: $name is not a folder of src/"
    bad=1
  fi
done <layers.txt

for dir in */; do
  layer=${dir%/}
  if [[ ! -v below[$layer] ]]; then
    echo "src/$layer: a folder with no place in the layers (add it to src/layers.txt)"
    bad=1
    continue
  fi
  allowed=" $layer ${below[$layer]} "
  while IFS=: read -r file line text; do
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$text")
    if [[ "$allowed" != *" $target "* ]]; then
      echo "src/$file:$line: $layer includes $target, which is not below it: $text"
      bad=1
    fi
  done < <(grep -rnE '^#include "[^/"]+/' "$layer" || true)
done

# docs/layers.md: its table, row for row, as src/layers.txt draws it.
expected=$(for name in "${order[@]}"; do
  deps=${below[$name]}
  deps=${deps// /, }
  echo "| $name | ${deps:-nothing} |"
done)
written=$(grep -E '^\| [a-z]+ \| ' "$root/docs/layers.md" | grep -vE '^\| layer \|' || true)
if [ "$expected" != "$written" ]; then
  echo "docs/layers.md: the table of what each layer may include differs from src/layers.txt;"
  echo "it should read:"
  echo "$expected"
  bad=1
fi

# README.md: the code-layout table has one row a folder of src/, in the layers' order.
expected=$(for name in "${order[@]}"; do echo "src/$name/"; done)
written=$(grep -oE '^\| `src/[a-z]+/`' "$root/README.md" | sed -E 's/^\| `(.*)`/\1/' || true)
if [ "$expected" != "$written" ]; then
  echo "README.md: the code-layout table's folders differ from src/layers.txt; they should be:"
  echo "$expected"
  bad=1
fi

if [ "$bad" -ne 0 ]; then
  echo "layer check failed" >&2
  exit 1
fi
echo "layers: every folder listed once, every include points down, the documents agree"
