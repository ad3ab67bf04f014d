#!/usr/bin/env bash
# Builds zelk with warnings as errors and runs the whole test suite; then runs the
# suite again (the whole runs on the Senate data, the bad inputs and the table
# limits among it) under AddressSanitizer and UndefinedBehaviorSanitizer, and two
# whole runs of the sanitized program in three dimensions; then, when clang is
# there, runs every fuzz target for a minute on a copy of its seed corpus; last,
# when R is there, builds the R package and runs its tests and R CMD check. The
# Python package is installed and tested right after the plain suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
seconds() { date +%s; }

# 1. The plain build and the whole suite.
start=$(seconds)
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DZELK_WERROR=ON >/dev/null
cmake --build build-test -j "$jobs"
ctest --test-dir build-test -j "$jobs" --output-on-failure
echo "plain build and suite: $(($(seconds) - start)) s"

# 1b. The Python package, installed as its README says (a virtual environment on
# Debian's python3 that sees Debian's packages, pip without the network; its module
# built by CMake as above, warnings as errors), and its pytest suite, which compares
# it with the command line just built and runs the README's install and tutorial as
# written in a fresh environment.
start=$(seconds)
rm -rf build-python
/usr/bin/python3 -m venv --system-site-packages build-python/venv
ZELK_BUILD_JOBS=$jobs ZELK_WERROR=1 build-python/venv/bin/pip install --no-build-isolation --no-index \
  --quiet ./python
status=0
(cd build-python && ZELK_PROGRAM="$(pwd)/../build-test/zelk" MPLBACKEND=Agg \
  venv/bin/python -m pytest -q -p no:cacheprovider ../python/tests) || status=$?
if [ "$status" -ne 0 ]; then
  echo "the Python package's tests failed (pytest exit status $status)" >&2
  exit 1
fi
echo "Python package: $(($(seconds) - start)) s"

# 2. The same suite under the sanitizers. Any report ends the process at once with
# a stack trace, which fails the test that ran it (a whole run through runZelk, or
# the executable that the bad-input test starts).
start=$(seconds)
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_WERROR=ON \
  -DZELK_SANITIZE=ON -DZELK_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:print_stacktrace=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
# The golden runs on every core count and with the sort shortcuts off, the
# coverage check of the bootstrap and the cluster tests repeat under the sanitizers
# code paths that other tests there already take (the golden runs on one and two
# threads, the bootstrap's own tests, the session plans' process tests); they are left out here to keep the stage's
# time in bounds on two cores, and run in the plain suite above.
ctest --test-dir build-sanitize -j "$jobs" --output-on-failure \
  -E 'Golden\..*(allThreads|NoShortcuts)|BootstrapCoverage|^slurm(_sessions)?$'
echo "sanitizer build and suite: $(($(seconds) - start)) s"

# Whole runs of the sanitized program itself, seeded from the clock (so every CI run
# draws other random numbers than the fixed seeds of the suite): the Senate data in
# three dimensions, and a planted set with missing votes in three dimensions, so
# that the legislator side and the region extent meet missing votes in more than
# two dimensions. Each must end normally with nothing on standard error.
start=$(seconds)
runs=$(mktemp -d)
root=$(pwd)
mkdir -p "$runs/senate109-3d"
cp examples/senate109-2d/s109.dat tests/golden/senate109-3d/input/ZELKSTRT_2006.DAT \
  "$runs/senate109-3d/"
build-sanitize/zelk_plant "$runs/planted-3d" 120 300 3 13 10
for run in senate109-3d planted-3d; do
  status=0
  (cd "$runs/$run" && "$root/build-sanitize/zelk" >console.txt 2>stderr.txt) || status=$?
  if [ "$status" -ne 0 ] || [ -s "$runs/$run/stderr.txt" ]; then
    tail -n 40 "$runs/$run/console.txt" "$runs/$run/stderr.txt"
    echo "sanitized whole run $run ended with status $status" >&2
    exit 1
  fi
  grep -m1 -h " MACHINE PREC." "$runs/$run/ZELK21.DAT" | sed "s/^/$run:/"
done
rm -rf "$runs"
unset ASAN_OPTIONS UBSAN_OPTIONS
echo "sanitized whole runs: $(($(seconds) - start)) s"

# 3. Fuzzing, a bounded time per target. The seed corpus is copied to a scratch
# directory, so the repository is left as it is; a finding is shown and kept in
# build-fuzz/findings. The time-out per input is generous: a legislator format that
# writes a million columns per line for each item is legal and takes seconds under
# the sanitizers on a loaded machine; a hang still ends the run.
fuzz_seconds=${ZELK_FUZZ_SECONDS:-60}
if command -v clang++ >/dev/null 2>&1; then
  start=$(seconds)
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZELK_FUZZ=ON -DZELK_TESTS=OFF -DZELK_BENCH=OFF >/dev/null
  targets=()
  for src in fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
  cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  for t in "${targets[@]}"; do
    corpus="$scratch/${t#fuzz_}"
    mkdir -p "$corpus" "$scratch/findings-$t"
    if [ -d "fuzz/corpus/${t#fuzz_}" ]; then cp -r "fuzz/corpus/${t#fuzz_}/." "$corpus/"; fi
    echo "fuzzing $t for $fuzz_seconds s"
    if ! "build-fuzz/$t" "$corpus" -max_total_time="$fuzz_seconds" -max_len=2048 -timeout=30 \
      -rss_limit_mb=2048 -malloc_limit_mb=512 -print_final_stats=1 \
      -artifact_prefix="$scratch/findings-$t/" >"$scratch/$t.log" 2>&1; then
      tail -n 60 "$scratch/$t.log"
      for f in "$scratch/findings-$t"/*; do
        [ -f "$f" ] && { echo "finding $f:"; od -c "$f" | head -n 40; }
      done
      mkdir -p build-fuzz/findings && cp -r "$scratch/findings-$t" build-fuzz/findings/
      echo "fuzz target $t found a fault (the input is kept in build-fuzz/findings/)" >&2
      exit 1
    fi
    grep -E '^stat::number_of_executed_units' "$scratch/$t.log" || true
  done
  echo "fuzzing: $(($(seconds) - start)) s"
else
  echo "clang++ not found: the fuzz targets are not run"
fi

# 4. The R package: built from this checkout's core, its testthat tests and the
# examples run by R CMD check, which must end without errors or warnings.
if command -v R >/dev/null 2>&1; then
  start=$(seconds)
  ZELK_R_JOBS=$jobs bash r/build.sh check
  # The package against the command line on the Senate examples, seed for seed.
  if build-test/zelk run --help >/dev/null 2>&1; then
    bash r/compare-cli.sh build-test/zelk build-r/zelk.Rcheck
  else
    echo "zelk run is not built (CLI11, nlohmann-json or libcsv missing): no comparison"
  fi
  echo "R package check: $(($(seconds) - start)) s"
else
  echo "R not found: the R package is not built or checked"
fi
