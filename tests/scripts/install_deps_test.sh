#!/usr/bin/env bash
# scripts/install-deps.sh with apt-get, dpkg-query and id replaced by stand-ins that
# say nothing is installed and record what would be: --run asks for the run set only
# (no test toolchain), no argument for the run set and the test set.
set -euo pipefail
source_dir=$1
stub=$(mktemp -d)
trap 'rm -rf "$stub"' EXIT
cat >"$stub/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat >"$stub/apt-get" <<'STUB'
#!/bin/sh
[ "$1" = update ] && exit 0
shift 3
echo "$@" >>"$ZELK_STUB_LOG"
STUB
cat >"$stub/id" <<'STUB'
#!/bin/sh
echo 0
STUB
chmod +x "$stub"/*
asked() {
  export ZELK_STUB_LOG="$stub/$1.log"
  : >"$ZELK_STUB_LOG"
  shift
  PATH="$stub:$PATH" bash "$source_dir/scripts/install-deps.sh" "$@" >/dev/null
  tr ' ' '\n' <"$ZELK_STUB_LOG" | grep -v '^-' | grep -v '^$' | sort
}
run=$(asked run --run)
all=$(asked all)
fail=0
for pkg in g++ cmake liblapack-dev libcli11-dev nlohmann-json3-dev libcsv-dev; do
  grep -qx "$pkg" <<<"$run" || { echo "--run does not install $pkg"; fail=1; }
done
for pkg in slurmctld munge chromium r-base-dev libgtest-dev clang parallel; do
  grep -qx "$pkg" <<<"$run" && { echo "--run installs $pkg, which only the tests need"; fail=1; }
  grep -qx "$pkg" <<<"$all" || { echo "the full set does not install $pkg"; fail=1; }
done
# The example script asks for the run set.
grep -q 'install-deps.sh --run' "$source_dir/scripts/run-example.sh" || { echo "run-example.sh installs more than the run set"; fail=1; }
grep -q 'install-deps.sh$' "$source_dir/scripts/test.sh" || { echo "test.sh does not install everything"; fail=1; }
exit $fail
