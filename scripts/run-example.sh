#!/usr/bin/env bash
# Builds zelk and runs it on a bundled example in a scratch copy: senate109-2d (the
# default), senate109-1d, or voteview-sample (zelk fit on the made-up votes table).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZELK_TESTS=OFF -DZELK_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target zelk >/dev/null
example=${1:-senate109-2d}
work=$(mktemp -d)
if [ "$example" = voteview-sample ]; then
  # The votes table in the archive's long layout, through the command line.
  build/zelk fit --votes examples/voteview-sample/votes.csv \
    --members examples/voteview-sample/members.csv --dims 2 --seed 2006 --out "$work"
  echo
  head -n 4 "$work/legislators.csv"
else
  cp examples/"$example"/* "$work"/
  (cd "$work" && "$OLDPWD"/build/zelk)
fi
echo
echo "files written in $work:"
ls -l "$work"
