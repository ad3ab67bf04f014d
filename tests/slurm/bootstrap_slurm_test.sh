#!/usr/bin/env bash
# The bootstrap on a real one-node Slurm cluster: starts the cluster (cluster.sh),
# plans a bootstrap of each bundled Senate example as an array job, submits
# it, waits for it with a bound, collects, and compares the tables byte for byte
# with a local run of the same seed. Stops what it started, also on failure.
#   bootstrap_slurm_test.sh ZELK_BINARY SOURCE_DIR [REPLICATES]
set -euo pipefail
zelk=$1
src=$2
replicates=${3:-6}
# shellcheck source-path=SCRIPTDIR source=harness.sh
. "$(dirname "$0")/harness.sh" bootstrap_slurm_test

# Both bundled examples: the two-dimensional Senate with $replicates replicates and the
# one-dimensional with 1. Each finished run twice, one for the local bootstrap, one
# for the cluster.
check_example() {
    local example=$1 count=$2
    # A folder name with a space and a percent sign, which sbatch would expand.
    local base="$scratch/run 100% $example"
    for d in local cluster; do
        mkdir -p "$base/$d"
        cp "$src/examples/$example/"* "$base/$d/"
    done
    (cd "$base/local" && "$zelk" >/dev/null) || fail "the $example run did not finish"
    cp "$base/local/"ZELK2*.DAT "$base/cluster/"

    "$zelk" bootstrap "$base/local" --replicates "$count" --seed 2024 --threads 2 ||
        fail "the local bootstrap of $example failed"
    "$zelk" bootstrap "$base/cluster" --replicates "$count" --seed 2024 --plan slurm ||
        fail "the Slurm plan of $example was not written"
    local job
    job=$(sbatch --parsable "$base/cluster/bootstrap.sbatch") || fail "sbatch refused the job script"
    job=${job%%;*}
    echo "bootstrap_slurm_test: $example: array job $job submitted ($count tasks)"

    wait_for_job "$job" "$example"
    for b in $(seq 1 "$count"); do
        [ -f "$base/cluster/replicates/$b/result.txt" ] || {
            cat "$base/cluster/replicates/logs/"*_"$b".out >&2 2>/dev/null || true
            tail -n 20 "$cluster/log/slurmd.log" >&2 || true
            fail "array task $b of $example left no result"
        }
    done

    "$zelk" bootstrap "$base/cluster" --collect || fail "--collect failed on $example"
    for t in bootstrap.csv bootstrap-legislators.csv bootstrap-rollcalls.csv bootstrap-replicates.csv; do
        cmp "$base/local/$t" "$base/cluster/$t" ||
            fail "$example: $t differs between the local run and the cluster"
    done
    echo "bootstrap_slurm_test: $example: the cluster's tables equal the local run's ($count replicates)"
}

check_example senate109-2d "$replicates"
check_example senate109-1d 1
