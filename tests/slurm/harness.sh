#!/usr/bin/env bash
# What the cluster tests share, sourced by each: a scratch folder, the one-node
# cluster started in it (cluster.sh) and stopped with it on any exit, a failure that
# names the test, and a bounded wait for an array job.
#   . harness.sh NAME      sets scratch and cluster, starts the cluster, sources its env
# shellcheck shell=bash
test_name=$1
harness_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scratch=$(mktemp -d "/tmp/zelk-$test_name.XXXXXX")
cluster=$scratch/cluster

fail() {
    echo "$test_name: FAILED: $*" >&2
    exit 1
}
cleanup() {
    bash "$harness_dir/cluster.sh" stop "$cluster" >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

bash "$harness_dir/cluster.sh" start "$cluster" ||
    fail "the one-node Slurm cluster did not start (see above)"
# shellcheck disable=SC1091
. "$cluster/env"

# wait_for_job JOB WHAT: returns once the job has left the queue; after 300 s it is
# cancelled and the test fails naming WHAT.
wait_for_job() {
    local job=$1 what=$2 limit=300 t=0
    while [ -n "$(squeue -h -j "$job" 2>/dev/null)" ]; do
        t=$((t + 1))
        if [ "$t" -gt $((limit * 2)) ]; then
            squeue >&2 || true
            scancel "$job" || true
            fail "the array job of $what did not end within ${limit}s"
        fi
        sleep 0.5
    done
}
