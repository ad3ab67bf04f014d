#!/usr/bin/env bash
# Installs what zelk needs, where it is missing (Debian, as root).
#   bash scripts/install-deps.sh --run   building and running zelk: the compiler,
#                                        CMake, LAPACK and the command line's libraries
#   bash scripts/install-deps.sh         that and everything the tests need (GoogleTest,
#                                        the fuzzing compiler, Slurm, R, chromium)
set -euo pipefail
scope=all
case "${1:-}" in
  --run) scope=run ;;
  "") ;;
  *) echo "usage: bash scripts/install-deps.sh [--run]" >&2; exit 1 ;;
esac
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
# The run set: the batch program needs only the first three; the command line adds
# CLI11, nlohmann-json, libcsv and zlib; Highway speeds the sort up where present.
for pkg in g++ cmake make liblapack-dev libblas-dev \
           libcli11-dev nlohmann-json3-dev libcsv-dev zlib1g-dev libhwy-dev; do
  have "$pkg" || need+=("$pkg")
done
browser=()
if [ "$scope" = all ]; then
  # The test set: the tests and benchmarks, the fuzz targets (clang), the table checks
  # (pandas), the one-node Slurm test and GNU parallel.
  for pkg in libgtest-dev libbenchmark-dev clang libclang-rt-14-dev python3 python3-pandas \
             slurmctld slurmd slurm-client munge parallel; do
    have "$pkg" || need+=("$pkg")
  done
  # The R package (r/zelk): R with its compilers, and the R packages it builds on.
  for pkg in r-base-dev r-cran-rcpp r-cran-testthat r-cran-ggplot2 r-cran-pscl; do
    have "$pkg" || need+=("$pkg")
  done
  # The Python package (python/): built with Debian's pybind11 and setuptools for
  # Debian's /usr/bin/python3, with its data frames, plots and tests.
  for pkg in python3-pybind11 python3-setuptools python3-numpy python3-pandas python3-matplotlib \
             python3-pytest python3-venv python3-pip; do
    have "$pkg" || need+=("$pkg")
  done
  # The test of the HTML report renders it in Debian's chromium, with the fonts the
  # page asks for; their recommended extras (printing, desktop services) are not needed.
  for pkg in chromium fonts-dejavu-core fonts-liberation; do
    have "$pkg" || browser+=("$pkg")
  done
fi
if [ ${#need[@]} -gt 0 ] || [ ${#browser[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  if [ ${#need[@]} -gt 0 ]; then
    echo "installing: ${need[*]}"
    # No daemon is started at install time (the Slurm test starts its own).
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
  fi
  if [ ${#browser[@]} -gt 0 ]; then
    echo "installing: ${browser[*]}"
    # Where the browser cannot be installed the build goes on; the report page tests
    # are then skipped with a message.
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
      "${browser[@]}" >/dev/null || echo "chromium could not be installed: the report page tests will be skipped"
  fi
fi
