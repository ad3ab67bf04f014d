#!/usr/bin/env bash
# Installs what building and testing zelk needs, where it is missing (Debian, as root).
set -euo pipefail
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for pkg in g++ cmake make liblapack-dev libblas-dev libgtest-dev libbenchmark-dev clang libclang-rt-14-dev \
           libcli11-dev nlohmann-json3-dev libcsv-dev \
           slurmctld slurmd slurm-client munge parallel; do
  have "$pkg" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  # No daemon is started at install time (the Slurm test starts its own).
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi
