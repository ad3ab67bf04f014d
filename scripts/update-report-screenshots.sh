#!/usr/bin/env bash
# Renews the README's pictures of the HTML report (docs/report-house-2d.png,
# docs/report-2d.png and docs/report-1d.png): the report page test takes them in
# headless Chromium from a planted House and the Senate examples, and copies them
# here when ZELK_SCREENSHOT_DIR is set.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DZELK_WERROR=ON >/dev/null
cmake --build build-test -j 4 --target zelk zelk_tests
(cd build-test && ZELK_SCREENSHOT_DIR="$OLDPWD/docs" \
  ./zelk_tests --gtest_filter='ReportPage.SenateMapInTwoDimensions:ReportPage.SenateRankOrderInOneDimension:ReportPage.HouseMapZoomSearchHoverAndDownload')
ls -l docs/report-house-2d.png docs/report-2d.png docs/report-1d.png
