#!/usr/bin/env bash
# Checks that every include between the folders of src/ points down the layers:
# a file in a folder may include its own folder and the folders listed for it here.
# An include that points upward (a pass reaching into the driver, the base into a
# pass) fails the check with the file and line.
set -euo pipefail
cd "$(dirname "$0")/../src"
declare -A below=(
  [numeric]=""
  [base]=""
  [cutpoint]="base"
  [start]="cutpoint base numeric"
  [sharpening]="cutpoint base"
  [iteration]="base numeric"
  [rollcall]="cutpoint base numeric"
  [legislator]="cutpoint base numeric"
  [driver]="start sharpening iteration rollcall legislator cutpoint base numeric"
  [io]="driver start sharpening iteration rollcall legislator cutpoint base numeric"
  [bootstrap]="driver start sharpening iteration rollcall legislator cutpoint base numeric"
  [report]="io driver start sharpening iteration rollcall legislator cutpoint base numeric"
  [cli]="bootstrap report io driver start sharpening iteration rollcall legislator cutpoint base numeric"
)
bad=0
for dir in */; do
  layer=${dir%/}
  if [[ ! -v below[$layer] ]]; then
    echo "src/$layer: a folder with no place in the layers (add it to scripts/check-layers.sh)"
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
if [ "$bad" -ne 0 ]; then
  echo "layer check failed" >&2
  exit 1
fi
echo "layers: every include points down"
