#!/usr/bin/env bash
# Builds zelk and runs it on a bundled example:
#   bash scripts/run-example.sh [EXAMPLE] [FOLDER]
# EXAMPLE is senate109-2d (the default), senate109-1d, or voteview-sample (zelk fit
# on the made-up votes table in the archive's layout). The run's files, its tables
# (legislators.csv, rollcalls.csv, fit.json) and its page (report.html) are left in
# FOLDER, by default ./zelk-example-EXAMPLE in the folder the script is called from.
# Only what building and running needs is installed (scripts/install-deps.sh --run).
set -euo pipefail
example=${1:-senate109-2d}
case "$example" in
  senate109-2d | senate109-1d | voteview-sample) ;;
  *) echo "run-example.sh: no example '$example' (senate109-2d, senate109-1d, voteview-sample)" >&2
     exit 1 ;;
esac
out=${2:-zelk-example-$example}
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZELK_TESTS=OFF -DZELK_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target zelk >/dev/null
if [ "$example" = voteview-sample ]; then
  # The votes table in the archive's long layout, through the command line: the
  # import, the run, the tables and the page in one command.
  build/zelk fit --votes examples/voteview-sample/votes.csv \
    --members examples/voteview-sample/members.csv --dims 2 --seed 2006 --out "$out"
  echo
  head -n 4 "$out/legislators.csv"
else
  mkdir -p "$out"
  for f in examples/"$example"/*; do
    if [ -e "$out/$(basename "$f")" ] && ! cmp -s "$f" "$out/$(basename "$f")"; then
      echo "run-example.sh: $out/$(basename "$f") is there already and differs; choose another folder" >&2
      exit 1
    fi
    cp "$f" "$out"/
  done
  build/zelk run "$out" --seed 2006
  # Columns 11-13 of the Senate identifiers hold the party code.
  build/zelk report "$out" --party-columns 11-13 >/dev/null
fi
echo
echo "the run's files, tables and page are in $out:"
ls -l "$out"
echo
echo "open $out/report.html in a browser to see the run"
