#!/usr/bin/env bash
# Builds zelk and runs it on the bundled Senate example in a scratch copy, then
# writes the run's HTML report there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZELK_TESTS=OFF -DZELK_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target zelk >/dev/null
example=${1:-senate109-2d}
work=$(mktemp -d)
cp examples/"$example"/* "$work"/
(cd "$work" && "$OLDPWD"/build/zelk)
# The HTML report of the run, where the build has the command line; columns 11-13
# of the Senate identifiers hold the party code.
if build/zelk report --help >/dev/null 2>&1; then
  build/zelk report "$work" --party-columns 11-13 >/dev/null
  echo
  echo "open $work/report.html in a browser to see the run"
fi
echo
echo "report files written in $work:"
ls -l "$work"
