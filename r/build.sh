#!/usr/bin/env bash
# Builds the R package zelk from the checkout.
#
#   bash r/build.sh install   installs it into the user's R library (or R_LIBS_USER)
#   bash r/build.sh check     builds the tarball and runs R CMD check on it
#   bash r/build.sh build     builds the tarball only (zelk_VERSION.tar.gz in build-r/)
#
# The package's configure copies the core from src/ into r/zelk/src/core; it is run
# here first so that the tarball that R CMD build makes carries the core with it.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-install}
out=build-r
mkdir -p "$out"
(cd r/zelk && sh ./configure)
export MAKEFLAGS="-j${ZELK_R_JOBS:-4}"
case "$what" in
  install)
    R CMD INSTALL --preclean r/zelk
    ;;
  build | check)
    (cd "$out" && R CMD build --no-manual ../r/zelk)
    tarball=$(ls -t "$out"/zelk_*.tar.gz | head -n 1)
    if [ "$what" = check ]; then
      (cd "$out" && _R_CHECK_FORCE_SUGGESTS_=true R CMD check --no-manual "$(basename "$tarball")")
      # A check with warnings or errors fails the build.
      if grep -E "^Status: .*(ERROR|WARNING)" "$out/zelk.Rcheck/00check.log"; then
        exit 1
      fi
    fi
    ;;
  *)
    echo "usage: bash r/build.sh [install|build|check]" >&2
    exit 2
    ;;
esac
