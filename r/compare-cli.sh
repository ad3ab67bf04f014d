#!/usr/bin/env bash
# The R package against the command line on the bundled Senate examples: the same
# seed must give the same coordinates, to the printed digits, and the same fit.
#   bash r/compare-cli.sh ZELK_BINARY R_LIBRARY
# R_LIBRARY holds the installed package (build-r/zelk.Rcheck after r/build.sh check).
set -euo pipefail
cd "$(dirname "$0")/.."
zelk=$(realpath "$1")
lib=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for example in senate109-2d senate109-1d; do
  cp -r "examples/$example" "$scratch/$example"
  "$zelk" run "$scratch/$example" --seed 4242 --quiet >/dev/null
done
Rscript - "$scratch" "$lib" <<'RSCRIPT'
args <- commandArgs(trailingOnly = TRUE)
suppressMessages(library(zelk, lib.loc = args[2]))
data(s109, package = "pscl")
printed <- function(v) sub("^-(0\\.000)$", "\\1", sprintf("%.3f", v))
failed <- FALSE
for (dims in 2:1) {
  dir <- file.path(args[1], sprintf("senate109-%dd", dims))
  cli <- read.csv(file.path(dir, "legislators.csv"), stringsAsFactors = FALSE)
  cli <- cli[cli$kept, ]
  # Line 3 of the example's control file: dimensions, iterations, polarity 1 and 1
  # (the first kept legislator, BUSH), minVotes 20, cutoff 0.025, window 5.
  fit <- zelk(s109, dims = dims, polarity = "BUSH (R USA)", min_votes = 20, cutoff = 0.025,
              iterations = 10, window = 5, seed = 4242)
  l <- fit$legislators[fit$legislators$kept, ]
  # In one dimension the command line's table gives the rank.
  columns <- if (dims == 1) list(rank = c("rank", "rank")) else
    setNames(lapply(seq_len(dims), function(k) c(paste0("coord", k, "D"), paste0("coord", k))),
             paste("coordinate", seq_len(dims)))
  for (what in names(columns)) {
    a <- printed(l[[columns[[what]][1]]])
    b <- printed(cli[[columns[[what]][2]]])
    same <- sum(a == b)
    cat(sprintf("%dD %s: %d of %d legislators as the command line prints them\n",
                dims, what, same, length(b)))
    if (same != length(b) || length(a) != length(b)) failed <- TRUE
  }
  final <- fit$fit[fit$fit$pass == "final", ]
  fit_json <- readLines(file.path(dir, "fit.json"))
  cat(sprintf("%dD final fit: %d errors of %d votes\n", dims, final$errors, final$votes))
  if (!any(grepl(sprintf("\\b%d\\b", final$errors), fit_json))) failed <- TRUE
}
if (failed) quit(status = 1)
RSCRIPT
