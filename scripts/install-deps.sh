#!/usr/bin/env bash
# Installs what building and testing zelk needs, where it is missing (Debian, as root).
set -euo pipefail
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for pkg in g++ cmake make liblapack-dev libblas-dev libgtest-dev libbenchmark-dev clang libclang-rt-14-dev \
           libcli11-dev nlohmann-json3-dev libcsv-dev zlib1g-dev libhwy-dev python3 python3-pandas \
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
browser=()
for pkg in chromium fonts-dejavu-core fonts-liberation; do
  have "$pkg" || browser+=("$pkg")
done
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
