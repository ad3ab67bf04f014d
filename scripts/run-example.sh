#!/usr/bin/env bash
# Builds zelk and runs it on the bundled Senate example in a scratch copy.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZELK_TESTS=OFF -DZELK_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target zelk >/dev/null
example=${1:-senate109-2d}
work=$(mktemp -d)
cp examples/"$example"/* "$work"/
(cd "$work" && "$OLDPWD"/build/zelk)
echo
echo "report files written in $work:"
ls -l "$work"
