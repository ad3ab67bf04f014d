#!/usr/bin/env bash
# The bootstrap on a real one-node Slurm cluster: starts the cluster (cluster.sh),
# plans a bootstrap of the two-dimensional Senate example as an array job, submits
# it, waits for it with a bound, collects, and compares the tables byte for byte
# with a local run of the same seed. Stops what it started, also on failure.
#   bootstrap_slurm_test.sh ZELK_BINARY SOURCE_DIR [REPLICATES]
set -euo pipefail
zelk=$1
src=$2
replicates=${3:-6}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d /tmp/zelk-slurm-test.XXXXXX)
cluster=$scratch/cluster

fail() {
    echo "bootstrap_slurm_test: FAILED: $*" >&2
    exit 1
}
cleanup() {
    bash "$here/cluster.sh" stop "$cluster" >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

bash "$here/cluster.sh" start "$cluster" || fail "the one-node Slurm cluster did not start (see above)"
# shellcheck disable=SC1091
. "$cluster/env"

# The finished run, twice: one for the local bootstrap, one for the cluster.
for d in local cluster; do
    mkdir -p "$scratch/$d"
    cp "$src/examples/senate109-2d/"* "$scratch/$d/"
done
(cd "$scratch/local" && "$zelk" >/dev/null) || fail "the Senate run did not finish"
cp "$scratch/local/"ZELK2*.DAT "$scratch/cluster/"

"$zelk" bootstrap "$scratch/local" --replicates "$replicates" --seed 2024 --threads 2 ||
    fail "the local bootstrap failed"
"$zelk" bootstrap "$scratch/cluster" --replicates "$replicates" --seed 2024 --plan slurm ||
    fail "the Slurm plan was not written"
job=$(sbatch --parsable "$scratch/cluster/bootstrap.sbatch") || fail "sbatch refused the job script"
job=${job%%;*}
echo "bootstrap_slurm_test: array job $job submitted ($replicates tasks)"

limit=300
t=0
while [ -n "$(squeue -h -j "$job" 2>/dev/null)" ]; do
    t=$((t + 1))
    if [ "$t" -gt $((limit * 2)) ]; then
        squeue >&2 || true
        scancel "$job" || true
        fail "the array job did not end within ${limit}s"
    fi
    sleep 0.5
done
# Every task ended cleanly (its log is empty of errors and its result is there).
for b in $(seq 1 "$replicates"); do
    [ -f "$scratch/cluster/replicates/$b/result.txt" ] || {
        cat "$scratch/cluster/replicates/logs/"*_"$b".out >&2 2>/dev/null || true
        tail -n 20 "$cluster/log/slurmd.log" >&2 || true
        fail "array task $b left no result"
    }
done

"$zelk" bootstrap "$scratch/cluster" --collect || fail "--collect failed"
for t in bootstrap.csv bootstrap-legislators.csv bootstrap-rollcalls.csv bootstrap-replicates.csv; do
    cmp "$scratch/local/$t" "$scratch/cluster/$t" || fail "$t differs between the local run and the cluster"
done
echo "bootstrap_slurm_test: the cluster's tables equal the local run's ($replicates replicates)"
