#!/usr/bin/env bash
# Builds the R package zelk from the checkout.
#
#   bash r/build.sh install [LIBRARY]
#                             installs it into LIBRARY, else into the first library R
#                             can write to, else into the user's library R_LIBS_USER,
#                             created when missing (as install.packages offers)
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
    lib=${2:-}
    if [ -z "$lib" ]; then
      lib=$(Rscript -e 'w <- .libPaths()[file.access(.libPaths(), 2) == 0]
        cat(if (length(w)) w[1] else path.expand(Sys.getenv("R_LIBS_USER")))')
    fi
    if [ -z "$lib" ]; then
      echo "r/build.sh: R names no library to install into: give one (bash r/build.sh install DIR)" >&2
      exit 1
    fi
    if [ ! -d "$lib" ]; then
      mkdir -p "$lib"
      echo "r/build.sh: created the R library $lib"
    fi
    R CMD INSTALL --preclean -l "$lib" r/zelk
    echo "r/build.sh: zelk installed into $lib"
    if ! Rscript -e 'quit(status = as.integer(!(normalizePath(commandArgs(TRUE)[1]) %in% normalizePath(.libPaths()))))' "$lib"; then
      echo "r/build.sh: $lib is not among R's libraries yet: start a new R session, or call library(zelk, lib.loc = \"$lib\")"
    fi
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
