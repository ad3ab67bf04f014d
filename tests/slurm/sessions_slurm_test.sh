#!/usr/bin/env bash
# The sessions of an archive fit on a real one-node Slurm cluster: starts the cluster
# (cluster.sh), plants a small archive of three congresses and both chambers (one
# session stopped by a bad cast code), runs the fit here, plans the same fit as an
# array job, submits it, waits for it with a bound, collects, and compares the
# tables byte for byte with the local run's (sessions.csv but its seconds column);
# then submits the job again, which keeps every finished session. Stops what it
# started, also on failure.
#   sessions_slurm_test.sh ZELK_BINARY PLANT_BINARY
set -euo pipefail
zelk=$1
plant=$2
# shellcheck source-path=SCRIPTDIR source=harness.sh
. "$(dirname "$0")/harness.sh" sessions_slurm_test

archive=$scratch/archive
"$plant" "$archive" 3 40 60 2 11 House,Senate >/dev/null || fail "the archive was not planted"
echo "81,House,61,10001,12," >>"$archive/votes.csv"
fit=("$zelk" fit --votes "$archive/votes.csv" --members "$archive/members.csv"
    --parties "$archive/parties.csv" --rollcalls "$archive/rollcalls.csv"
    --congress 80-82 --chamber "House,Senate" --dims 2 --seed 42 --left-party 100 --quiet)

local=$scratch/local
"${fit[@]}" --threads 2 --out "$local" || fail "the local run failed"
# A folder name with a space and a percent sign, which sbatch would expand.
out="$scratch/run 100% sessions"
"${fit[@]}" --out "$out" --plan slurm || fail "the Slurm plan was not written"
job=$(sbatch --parsable "$out/sessions.sbatch") || fail "sbatch refused the job script"
job=${job%%;*}
echo "sessions_slurm_test: array job $job submitted (6 tasks)"

wait_for_job "$job" "the sessions"
for task in 1 2 3 4 5 6; do
    [ -f "$out/session-tasks/$task/result.txt" ] || {
        cat "$out/session-tasks/logs/"*_"$task".out >&2 2>/dev/null || true
        tail -n 20 "$cluster/log/slurmd.log" >&2 || true
        fail "array task $task left no result"
    }
done

"$zelk" fit --out "$out" --collect || fail "--collect failed"
for f in legislators.csv rollcalls.csv index.html; do
    cmp "$local/$f" "$out/$f" || fail "$f differs between the local run and the cluster"
done
# sessions.csv: every column but the seconds each session took.
drop_seconds() {
    python3 -c '
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="")))
k = rows[0].index("seconds")
w = csv.writer(sys.stdout, lineterminator="\n")
for r in rows:
    w.writerow(r[:k] + r[k + 1:])
' "$1"
}
cmp <(drop_seconds "$local/sessions.csv") <(drop_seconds "$out/sessions.csv") ||
    fail "sessions.csv differs between the local run and the cluster (seconds aside)"
grep -q "cast code 12" "$out/sessions.csv" || fail "the stopped session does not say why"
for s in 80-House 81-Senate 82-House; do
    cmp "$local/$s/legislators.csv" "$out/$s/legislators.csv" || fail "$s/legislators.csv differs"
done
echo "sessions_slurm_test: the cluster's tables equal the local run's (6 sessions, one stopped)"

# Submitted again, every task finds its session finished and leaves the folder as it is.
before=$(stat -c %i "$out/80-House/votes.dat")
job=$(sbatch --parsable "$out/sessions.sbatch") || fail "sbatch refused the job script again"
job=${job%%;*}
wait_for_job "$job" "the resubmitted sessions"
"$zelk" fit --out "$out" --collect --quiet || fail "--collect after the resubmission failed"
[ "$(stat -c %i "$out/80-House/votes.dat")" = "$before" ] || fail "a finished session was run again"
done_rows=$(python3 -c '
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline="")))
print(sum(r["skipped"] == "already done" for r in rows))
' "$out/sessions.csv")
[ "$done_rows" = 5 ] ||
    fail "the resubmitted tasks did not all find their sessions done: $(cat "$out/sessions.csv")"
cmp "$local/legislators.csv" "$out/legislators.csv" || fail "legislators.csv changed on resubmission"
echo "sessions_slurm_test: submitted again, the 5 finished sessions were kept as they were"
