#!/usr/bin/env bash
# Fits the bundled sample in one, two and three dimensions, exports a run made with
# no arguments and the kept report files of the golden runs (the Senate's own record
# formats, dropped roll calls); check_tables.py then holds the tables against the
# report files of each.
set -euo pipefail
zelk=$(realpath "$1")
source=$2
# Debian's python3, with Debian's pandas when installed, before any other on PATH.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sample=$source/examples/voteview-sample
for dims in 1 2 3; do
  "$zelk" fit --votes "$sample/votes.csv" --members "$sample/members.csv" --dims "$dims" \
    --out "$work/fit$dims" --seed 77 --quiet >/dev/null
  "$python" "$source/tests/io/check_tables.py" "$work/fit$dims"
done
mkdir "$work/plain"
cp "$source/tests/golden/planted-1d/input/"* "$work/plain/"
(cd "$work/plain" && "$zelk" >/dev/null)
"$zelk" export "$work/plain"
"$python" "$source/tests/io/check_tables.py" "$work/plain"
for case in senate109-1d senate109-2d senate109-3d; do
  mkdir "$work/$case"
  cp "$source/tests/golden/$case/input/"* "$source/tests/golden/$case/"ZELK2*.DAT \
    "$source/examples/senate109-2d/s109.dat" "$work/$case/"
  "$zelk" export "$work/$case"
  "$python" "$source/tests/io/check_tables.py" "$work/$case"
done
