test_that("s109 gives the command line's coordinates with the same seed", {
  skip_if_not_installed("pscl")
  want <- golden_senate_coordinates()
  skip_if(is.null(want), "the command line's records are not bundled")
  # R takes LAPACK from the system here, as the command line does; another LAPACK
  # gives other last bits and other figures.
  expect_match(La_library(), "lapack/liblapack\\.so")
  s109 <- NULL
  utils::data("s109", package = "pscl", envir = environment())
  # The example's control file names the first kept legislator (BUSH) for both
  # dimensions.
  fit <- zelk(s109, dims = 2, polarity = c("BUSH (R USA)", "BUSH (R USA)"), min_votes = 20,
              cutoff = 0.025, iterations = 10, window = 5, seed = 4242)
  l <- fit$legislators[fit$legislators$kept, ]
  expect_equal(nrow(l), 102L)
  expect_equal(printed(l$coord1D), printed(want[, 1]))
  expect_equal(printed(l$coord2D), printed(want[, 2]))
  expect_equal(sum(fit$rollcalls$kept), 520L)
  final <- fit$fit[fit$fit$pass == "final", ]
  expect_equal(final$errors, 3577L)
  expect_equal(sprintf("%.5f", final$apre), "0.80386")
})

test_that("the same seed gives the same result, and the seed is kept", {
  votes <- planted_votes()
  a <- zelk(votes, dims = 2, min_votes = 10, seed = 99)
  b <- zelk(votes, dims = 2, min_votes = 10, seed = 99)
  expect_identical(a$legislators, b$legislators)
  expect_identical(a$rollcalls, b$rollcalls)
  expect_equal(a$seed, 99)
  # The thread count does not change a figure.
  one_thread <- zelk(votes, dims = 2, min_votes = 10, seed = 99, threads = 1)
  two_threads <- zelk(votes, dims = 2, min_votes = 10, seed = 99, threads = 2)
  expect_identical(one_thread$legislators, a$legislators)
  expect_identical(two_threads$rollcalls, a$rollcalls)
  free <- zelk(votes, dims = 2, min_votes = 10)
  again <- zelk(votes, dims = 2, min_votes = 10, seed = free$seed)
  expect_identical(free$legislators, again$legislators)
})

test_that("the fit per pass is the fit the summary report shows", {
  votes <- planted_votes()
  for (dims in 1:2) {
    fit <- zelk(votes, dims = dims, min_votes = 10, seed = 5, reports = TRUE)
    expect_named(fit$reports, c("ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"))
    summary_lines <- strsplit(fit$reports[["ZELK21.DAT"]], "\n")[[1]]
    expect_match(summary_lines[2], sprintf("RANDOM NUMBER SEED\\s+%d$", 5))
    passes <- fit$fit[fit$fit$pass %in% c("roll calls", "legislators"), ]
    shown <- grep("^ *[0-9]* (ROLL CALLS|LEGISLATORS) ", summary_lines, value = TRUE)
    expect_equal(length(shown), nrow(passes))
    expect_equal(as.integer(substr(shown, 19, 26)), passes$errors)
    expect_equal(as.integer(substr(shown, 27, 34)), passes$votes)
    expect_equal(sprintf("%9.5f", passes$classified), substr(shown, 44, 52))
  }
})

test_that("the reports can be written to a directory", {
  dir <- tempfile("zelk-reports")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  fit <- zelk(planted_votes(), dims = 1, min_votes = 10, seed = 5, report_dir = dir,
              reports = TRUE)
  expect_setequal(list.files(dir), c("ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"))
  kept <- zelk(planted_votes(), dims = 1, min_votes = 10, seed = 5, reports = TRUE)
  records <- function(text) strsplit(text, "\n")[[1]][-1]  # after the dated header
  expect_equal(records(fit$reports[["ZELK25.DAT"]]), records(kept$reports[["ZELK25.DAT"]]))
  expect_true(all(fit$legislators$kept == !is.na(fit$legislators$rank)))
})

test_that("a polarity legislator that screening drops is an error naming it", {
  votes <- planted_votes()
  votes[4, 1:55] <- 9
  votes[4, 56:60] <- 1
  expect_error(zelk(votes, polarity = "L04 left", min_votes = 10),
               "polarity legislator 'L04 left' \\(row 4\\) has 5 yea and nay votes, not more than min_votes = 10: screening drops it")
  expect_error(zelk(votes, polarity = 4, min_votes = 10), "screening drops it")
  expect_error(zelk(votes, polarity = "nobody"), "'nobody' is not a row of the input")
  # Among the kept legislators, row 5 is the fourth.
  fit <- zelk(votes, polarity = c(5, 5), min_votes = 10, seed = 1)
  expect_equal(fit$settings$polarity_ordinals, c(4L, 4L))
  expect_false(fit$legislators$kept[4])
  expect_match(fit$legislators$reason[4], "not more than 10")
})

test_that("errors of the core reach R as errors with the core's message", {
  votes <- planted_votes()
  expect_error(zelk(votes, dims = 26, min_votes = 10),
               "nDims 26 exceeds the limit of 25 dimensions", fixed = TRUE)
  expect_error(zelk(votes, dims = 1, window = 6, min_votes = 10),
               "maxSharpenWindow 6 exceeds the largest sharpening window of 5", fixed = TRUE)
  expect_error(zelk(votes, min_votes = 500), "screening kept 0 legislators")
  # The session goes on after a failed run.
  expect_s3_class(zelk(votes, dims = 1, min_votes = 10, seed = 2), "zelk")
})
