#!/usr/bin/env bash
# The archive benchmark: a planted archive of 39 House sessions of 440 members and
# 950 roll calls (about 16 million vote rows; a tenth of the members replaced
# between sessions), written by zelk_plant_archive, then
#   1. reading it and splitting it into its 39 sessions on one core, plain and
#      gzipped: fit --plan parallel reads the votes table once and writes every
#      session's import, and runs none of them;
#   2. one session from it (--congress 100), plain and gzipped, on one core and
#      (gzipped) on two: seconds and peak memory;
#   3. all 39 sessions in 2 dimensions with tables, the index page and --align, on 4
#      cores, plain and gzipped;
#   4. the same sessions as 39 single-session zelk fit commands on the same 4 cores
#      (SINGLE=n times n of them and scales to 39; SINGLE=39 runs all), each on 4
#      threads, and one of them on one thread (the work a session is in the run of
#      all 39).
# Usage: bench/archive_bench.sh BUILD_DIR [SCRATCH] ; CORES=0-3 chooses the cores.
# Prints one line per figure, and the load of the machine before each.
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=${2:-$(mktemp -d)}
cores=${CORES:-0-3}
one=${cores%%[-,]*}
two="$one,$((one + 1))"
single=${SINGLE:-3}
zelk="$build/zelk"
mkdir -p "$scratch"
cd "$scratch"
if [ ! -f archive/votes.csv ]; then
  "$build/zelk_plant_archive" archive 39 440 950 2 1
fi
[ -f archive/votes.csv.gz ] || gzip -c archive/votes.csv > archive/votes.csv.gz
echo "votes table: $(wc -l < archive/votes.csv) lines, $(du -m archive/votes.csv | cut -f1) MB plain, $(du -m archive/votes.csv.gz | cut -f1) MB gzipped"
measure() {  # label cores command...
  local label=$1 cpus=$2
  shift 2
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
  /usr/bin/time -f "$label: %e s wall, %M KB peak" taskset -c "$cpus" "$@" 2>&1 >/dev/null |
    grep -E "^$label:|read [0-9]+ sessions" || true
}
for votes in votes.csv votes.csv.gz; do
  rm -rf "split-$votes"
  measure "read and split all 39 sessions from $votes , plan parallel, 1 core" "$one" \
    "$zelk" fit --votes "archive/$votes" --members archive/members.csv \
    --parties archive/parties.csv --congress 80-118 --chamber House --dims 2 --seed 1 \
    --left-party 100 --plan parallel --out "split-$votes"
done
for votes in votes.csv votes.csv.gz; do
  rm -rf "one-$votes"
  measure "import --congress 100 from $votes, 1 core" "$one" \
    "$zelk" import --votes "archive/$votes" --members archive/members.csv --congress 100 \
    --chamber House --dims 2 --out "one-$votes" --quiet
done
rm -rf one-gz2
measure "import --congress 100 from votes.csv.gz, 2 cores" "$two" \
  "$zelk" import --votes archive/votes.csv.gz --members archive/members.csv --congress 100 \
  --chamber House --dims 2 --out one-gz2 --quiet
for votes in votes.csv votes.csv.gz; do
  rm -rf "all-$votes"
  measure "fit of all 39 sessions from $votes, 2 dimensions, cores $cores" "$cores" \
    "$zelk" fit --votes "archive/$votes" --members archive/members.csv \
    --parties archive/parties.csv --congress 80-118 --chamber House --dims 2 --seed 1 \
    --left-party 100 --align --threads 4 --out "all-$votes"
done
rm -rf single-1thread
measure "one single-session fit of congress 100, 1 thread" "$one" \
  "$zelk" fit --votes archive/votes.csv --members archive/members.csv --congress 100 \
  --chamber House --dims 2 --seed 1 --threads 1 --quiet --out single-1thread
start=$(date +%s.%N)
for c in $(seq 80 $((80 + single - 1))); do
  rm -rf "single-$c"
  taskset -c "$cores" "$zelk" fit --votes archive/votes.csv --members archive/members.csv \
    --congress "$c" --chamber House --dims 2 --seed 1 --threads 4 --quiet --out "single-$c"
done
end=$(date +%s.%N)
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v s="$start" -v e="$end" -v n="$single" 'BEGIN {
  printf "%d single-session fits, cores '"$cores"': %.1f s, %.1f s for 39\n", n, e - s, (e - s) * 39 / n }'
