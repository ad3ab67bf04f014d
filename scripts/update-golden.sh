#!/usr/bin/env bash
# Writes the golden report files (tests/golden/*/ZELK2?.DAT and console.txt) anew
# from the current build, then shows what changed. Run it only for a change that is
# meant to alter printed figures, read the diff, and give the reason in the commit.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-test -j "$(nproc)" --target zelk_tests >/dev/null
ZELK_UPDATE_GOLDEN=1 build-test/zelk_tests --gtest_filter='Runs/Golden.*' >/dev/null
git status --short tests/golden
git diff --stat tests/golden
