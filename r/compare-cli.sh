#!/usr/bin/env bash
# The R package against the command line: on the bundled Senate examples the same
# seed must give the same coordinates, to the printed digits, and the same fit; the
# bootstrap of the two-dimensional example the same standard errors and intervals;
# and a wide table fitted with both front ends' defaults the same coordinates.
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
"$zelk" bootstrap "$scratch/senate109-2d" --replicates 6 --seed 9 --threads 2 >/dev/null

# A wide table of 0/1 votes, as R's write.csv writes it, fitted by `zelk fit` with
# every default but the dimensions, the seed and the codes, which the command line
# needs named.
Rscript - "$scratch" "$lib" <<'RSCRIPT'
args <- commandArgs(trailingOnly = TRUE)
set.seed(3)
n <- 60; m <- 200
x <- matrix(runif(n * 2, -1, 1), n)
a <- runif(m, 0, 2 * pi)
v <- (x %*% rbind(cos(a), sin(a))) > matrix(runif(m, -0.6, 0.6), n, m, byrow = TRUE)
v[sample(length(v), 0.05 * length(v))] <- NA
frame <- data.frame(id = sprintf("M%02d", seq_len(n)), ifelse(v, 1, 6), check.names = FALSE)
names(frame)[-1] <- sprintf("v%03d", seq_len(m))
frame[is.na(frame)] <- 9
utils::write.csv(frame, file.path(args[1], "wide.csv"), row.names = FALSE)
RSCRIPT
"$zelk" fit --votes "$scratch/wide.csv" --layout wide --dims 2 --yea 1 --nay 6 --missing 9 \
  --out "$scratch/wide" \
  --seed 77 --quiet >/dev/null

Rscript - "$scratch" "$lib" <<'RSCRIPT'
args <- commandArgs(trailingOnly = TRUE)
suppressMessages(library(zelk, lib.loc = args[2]))
data(s109, package = "pscl")
# A figure as a table prints it with `decimals` digits: rounded to zero, no sign.
printed <- function(v, decimals) sub("^-(0\\.0+)$", "\\1", sprintf("%.*f", decimals, v))
failed <- FALSE
# The command line's tables print the digits of the run's legislator format: three
# for the Senate examples (F8.3), five for an imported run (F9.5).
same <- function(what, a, b, decimals = 3L) {
  n <- sum(printed(a, decimals) == printed(b, decimals))
  exact <- sum(a == b)
  cat(sprintf("%s: %d of %d as the command line prints them (%d equal as numbers)\n",
              what, n, length(b), exact))
  if (n != length(b) || length(a) != length(b)) failed <<- TRUE
}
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
  columns <- if (dims == 1) c("rank", "position") else c(paste0("coord", seq_len(dims)), "reach")
  for (column in columns) same(sprintf("%dD %s", dims, column), l[[column]], cli[[column]])
  final <- fit$fit[fit$fit$pass == "final", ]
  fit_json <- readLines(file.path(dir, "fit.json"))
  cat(sprintf("%dD final fit: %d errors of %d votes\n", dims, final$errors, final$votes))
  if (!any(grepl(sprintf("\\b%d\\b", final$errors), fit_json))) failed <- TRUE
  if (dims == 2) {
    boot <- zelk_bootstrap(fit, replicates = 6, seed = 9, threads = 3)
    cli_boot <- read.csv(file.path(dir, "bootstrap-legislators.csv"), stringsAsFactors = FALSE)
    b <- boot$legislators[boot$legislators$kept, ]
    for (column in c("se1", "p025_1", "p975_1", "se2", "p025_2", "p975_2")) {
      n <- sum(b[[column]] == cli_boot[[column]])
      cat(sprintf("2D bootstrap %s: %d of %d equal to zelk bootstrap's\n", column, n,
                  nrow(cli_boot)))
      if (n != nrow(cli_boot)) failed <- TRUE
    }
  }
}
# The defaults: zelk fit with only --dims and --seed against zelk() with only dims and
# seed on the same table, read back by read.csv.
wide <- read.csv(file.path(args[1], "wide.csv"), stringsAsFactors = FALSE)
fit <- zelk(wide, dims = 2, seed = 77)
cli <- read.csv(file.path(args[1], "wide", "legislators.csv"), stringsAsFactors = FALSE)
if (!identical(fit$settings$min_votes, 10L) || fit$settings$cutoff != 0.005) failed <- TRUE
for (column in c("coord1", "coord2")) {
  same(sprintf("defaults, wide table %s", column), fit$legislators[[column]][fit$legislators$kept],
       cli[[column]][cli$kept], 5L)
}
if (failed) quit(status = 1)
RSCRIPT
