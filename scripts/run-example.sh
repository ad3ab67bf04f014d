#!/usr/bin/env bash
# Builds zelk and runs it on a bundled example in a scratch copy: senate109-2d (the
# default), senate109-1d, or voteview-sample (zelk fit on the made-up votes table);
# then writes the run's HTML report there, where the build has the command line.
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
# The HTML report of the run; columns 11-13 of the Senate identifiers hold the
# party code.
if build/zelk report --help >/dev/null 2>&1; then
  if [ "$example" = voteview-sample ]; then
    build/zelk report "$work" >/dev/null
  else
    build/zelk report "$work" --party-columns 11-13 >/dev/null
  fi
  echo
  echo "open $work/report.html in a browser to see the run"
fi
echo
echo "files written in $work:"
ls -l "$work"
