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
  expect_equal(printed(l$coord1), printed(want[, 1]))
  expect_equal(printed(l$coord2), printed(want[, 2]))
  expect_equal(sum(fit$rollcalls$kept), 520L)
  final <- fit$fit[fit$fit$pass == "final", ]
  expect_equal(final$errors, 3577L)
  expect_equal(sprintf("%.5f", final$apre), "0.80386")
})

test_that("the tables carry the command line's column names", {
  votes <- planted_votes()
  two <- zelk(votes, dims = 2, seed = 4)
  expect_equal(names(two$legislators),
               c("row", "id", "kept", "drop_reason", "yeas_read", "nays_read", "number",
                 "coord1", "coord2", "reach", "errors", "votes", "classified"))
  expect_equal(names(two$rollcalls),
               c("column", "id", "kept", "drop_reason", "yeas_read", "nays_read", "number",
                 "yeas", "nays", "errors", "pre", "code_below", "code_above", "below",
                 "above", "midpoint", "normal1", "normal2"))
  one <- zelk(votes, dims = 1, seed = 4)
  expect_true(all(c("coord1", "rank", "position", "classified") %in% names(one$legislators)))
  expect_true("cutpoint_rank" %in% names(one$rollcalls))
  # The place in the order by rank, and the figures as the tables print them.
  kept <- one$legislators[one$legislators$kept, ]
  expect_setequal(kept$position, seq_len(nrow(kept)))
  expect_false(is.unsorted(kept$rank[order(kept$position)]))
  # Single-precision figures come as their shortest decimals (9 digits at most), as
  # the command line's tables print them, not as 0.227000028.
  digits <- function(v) nchar(gsub("^-?[0.]*|e.*$", "", as.character(v[!is.na(v)])))
  expect_true(all(digits(two$legislators$coord1) <= 9))
  expect_true(all(digits(two$legislators$reach) <= 9))
  expect_true(all(digits(two$rollcalls$normal2) <= 9))
  # Both sides of every plane hold the kept legislators not on it.
  r <- two$rollcalls[two$rollcalls$kept, ]
  expect_true(all(r$below + r$above <= sum(two$legislators$kept)))
})

test_that("the defaults are those of the command line, and a value changed is said", {
  votes <- planted_votes()
  expect_equal(formals(zelk)$min_votes, 10)
  expect_equal(formals(zelk)$cutoff, 0.005)
  a <- zelk(votes, dims = 1, seed = 6)
  expect_equal(a$settings$min_votes, 10L)
  expect_equal(a$settings$cutoff, 0.005)
  expect_warning(b <- zelk(votes, dims = 1, seed = 6, cutoff = 0.001),
                 "cutoff = 0.001 is raised to 0.005")
  expect_identical(b$legislators, a$legislators)
  expect_warning(c <- zelk(votes, dims = 1, seed = 6, min_votes = 0), "min_votes = 0 is taken as 10")
  expect_identical(c$legislators, a$legislators)
  cores <- zelk:::.zelk_cores()
  expect_warning(d <- zelk(votes, dims = 1, seed = 6, threads = 1e6),
                 sprintf("threads = 1e\\+06 is capped at %d, the cores this R process may use",
                         cores))
  expect_equal(d$settings$threads, cores)
  expect_identical(d$legislators, a$legislators)
})

test_that("arguments are checked in R, in the call's own words", {
  votes <- planted_votes()
  cases <- list(
    list(list(dims = 26), "dims must be a whole number from 1 to 25, not 26"),
    list(list(dims = 1.5), "dims must be a whole number from 1 to 25, not 1.5"),
    list(list(window = Inf), "window must be a whole number from 1 to 5, not Inf"),
    list(list(dims = 1, window = 6), "window must be a whole number from 1 to 5, not 6"),
    list(list(iterations = 0), "iterations must be a whole number from 1 to 99999, not 0"),
    list(list(min_votes = 1e10), "min_votes must be a whole number from 0 to 99999, not 1e\\+10"),
    list(list(min_votes = 500), "min_votes = 500 keeps 0 of the 40 legislators"),
    list(list(cutoff = 0.6), "cutoff must be a minority share from 0 to below 0.5, not 0.6"),
    list(list(cutoff = 0.0125), "cutoff 0.0125 has more than three decimals"),
    list(list(seed = 0), "seed must be a whole number from 1 to 2147483646, not 0"),
    list(list(threads = -1), "threads must be a whole number of at least 0"),
    list(list(threads = "4"), "threads must be a whole number of at least 0 \\(0: every core\\), not '4'"),
    list(list(reports = NA), "reports must be TRUE or FALSE, not NA"),
    list(list(title = 3), "title must be one character string, not 3"),
    list(list(polarity = c(1, 2, 3)), "polarity must give one or two legislators"),
    list(list(polarity = "nobody"), "polarity legislator 'nobody' is not a row of the input")
  )
  lopsided <- votes
  lopsided[] <- 1
  lopsided[1:2, ] <- 6
  cases <- c(cases, list(list(list(cutoff = 0.1, x = lopsided), "cutoff = 0.1 keeps no roll call")))
  for (case in cases) {
    call <- case[[1]]
    if (is.null(call$x)) call$x <- votes
    err <- expect_error(do.call(zelk, call), case[[2]])
    # Never a control-file line or a setting name of the core.
    expect_false(grepl("ZELK|nDims|nSharpen|maxSharpenWindow|minVotes|line 3", conditionMessage(err)),
                 label = conditionMessage(err))
  }
})

test_that("the same seed gives the same result on any thread count, and the seed is kept", {
  votes <- planted_votes()
  a <- zelk(votes, dims = 2, seed = 99)
  b <- zelk(votes, dims = 2, seed = 99)
  expect_identical(a$legislators, b$legislators)
  expect_identical(a$rollcalls, b$rollcalls)
  expect_equal(a$seed, 99)
  one_thread <- zelk(votes, dims = 2, seed = 99, threads = 1)
  two_threads <- zelk(votes, dims = 2, seed = 99, threads = 2)
  expect_identical(one_thread$legislators, a$legislators)
  expect_identical(two_threads$rollcalls, a$rollcalls)
  free <- zelk(votes, dims = 2)
  again <- zelk(votes, dims = 2, seed = free$seed)
  expect_identical(free$legislators, again$legislators)
})

test_that("the fit per pass is the fit the summary report shows", {
  votes <- planted_votes()
  for (dims in 1:2) {
    fit <- zelk(votes, dims = dims, seed = 5, reports = TRUE)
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

test_that("the reports go to a folder, never over another run's files unless asked", {
  dir <- tempfile("zelk-reports")
  on.exit(unlink(dir, recursive = TRUE))
  # A folder that does not exist is made.
  fit <- zelk(planted_votes(), dims = 1, seed = 5, report_dir = dir, reports = TRUE)
  expect_setequal(list.files(dir), c("ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"))
  kept <- zelk(planted_votes(), dims = 1, seed = 5, reports = TRUE)
  records <- function(text) strsplit(text, "\n")[[1]][-1]  # after the dated header
  expect_equal(records(fit$reports[["ZELK25.DAT"]]), records(kept$reports[["ZELK25.DAT"]]))

  # A second run into the folder, or into a command-line run's folder, is refused
  # and leaves the files as they were.
  before <- lapply(file.path(dir, list.files(dir)), readLines)
  expect_error(zelk(planted_votes(), dims = 2, seed = 5, report_dir = dir),
               "holds the files of another run \\(ZELK21.DAT, ZELK23.DAT, ZELK25.DAT\\); give overwrite = TRUE")
  expect_identical(lapply(file.path(dir, list.files(dir)), readLines), before)
  cli <- tempfile("zelk-cli-run")
  dir.create(cli)
  on.exit(unlink(cli, recursive = TRUE), add = TRUE)
  writeLines(c("votes.dat", "A RUN OF THE COMMAND LINE"), file.path(cli, "ZELKSTRT_2006.DAT"))
  writeLines("row,code", file.path(cli, "legislators.csv"))
  expect_error(zelk(planted_votes(), dims = 1, seed = 5, report_dir = cli),
               "holds the files of another run \\(ZELKSTRT_2006.DAT, legislators.csv\\)")
  expect_setequal(list.files(cli), c("legislators.csv", "ZELKSTRT_2006.DAT"))
  # Asked for, the report files are replaced.
  again <- zelk(planted_votes(), dims = 2, seed = 5, report_dir = dir, overwrite = TRUE,
                reports = TRUE)
  expect_match(again$reports[["ZELK25.DAT"]], "normal|\\.", all = FALSE)
  expect_false(identical(lapply(file.path(dir, list.files(dir)), readLines), before))
  expect_error(zelk(planted_votes(), report_dir = file.path(dir, "a", "b")),
               "its parent folder does not exist")
})

test_that("a polarity legislator that screening drops is an error naming it", {
  votes <- planted_votes()
  votes[4, 1:55] <- 9
  votes[4, 56:60] <- 1
  expect_error(zelk(votes, polarity = "L04 left"),
               "polarity legislator 'L04 left' \\(row 4\\) has 5 yea and nay votes, not more than min_votes = 10: screening drops it")
  expect_error(zelk(votes, polarity = 4), "screening drops it")
  # Among the kept legislators, row 5 is the fourth.
  fit <- zelk(votes, polarity = c(5, 5), seed = 1)
  expect_equal(fit$settings$polarity_ordinals, c(4L, 4L))
  expect_false(fit$legislators$kept[4])
  expect_equal(fit$legislators$drop_reason[4],
               "5 yea or nay votes; more than 10 needed (min_votes)")
  # The session goes on after a failed call.
  expect_s3_class(zelk(votes, dims = 1, seed = 2), "zelk")
})

test_that("an interrupt stops a long run within seconds and leaves the session working", {
  rscript <- file.path(R.home("bin"), "Rscript")
  library_dir <- dirname(find.package("zelk"))
  pid_file <- tempfile()
  out_file <- tempfile()
  script <- tempfile(fileext = ".R")
  on.exit(unlink(c(pid_file, out_file, script)))
  writeLines(c(
    sprintf("library(zelk, lib.loc = %s)", deparse(library_dir)),
    "set.seed(1)",
    "n <- 800; m <- 6000",
    "x <- matrix(runif(n * 2, -1, 1), n)",
    "a <- runif(m, 0, 2 * pi)",
    "v <- (x %*% rbind(cos(a), sin(a))) > matrix(runif(m, -0.5, 0.5), n, m, byrow = TRUE)",
    "rownames(v) <- paste0('L', 1:n)",
    sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(pid_file)),
    "t0 <- Sys.time()",
    "r <- tryCatch(zelk(v, dims = 3, seed = 1, threads = 2), interrupt = function(e) 'interrupted')",
    "small <- zelk(v[1:40, 1:300], dims = 1, seed = 1)",
    sprintf(paste0("writeLines(c(if (is.character(r)) r else 'finished', ",
                   "format(as.numeric(Sys.time() - t0, units = 'secs')), class(small)), %s)"),
            deparse(out_file))
  ), script)
  system2(rscript, c("--vanilla", script), wait = FALSE, stdout = FALSE, stderr = FALSE)
  for (k in 1:200) if (file.exists(pid_file) && length(readLines(pid_file)) == 1L) break else
    Sys.sleep(0.1)
  pid <- as.integer(readLines(pid_file))
  Sys.sleep(1.5)  # well inside the run
  tools::pskill(pid, tools::SIGINT)
  for (k in 1:300) if (file.exists(out_file) && length(readLines(out_file)) == 3L) break else
    Sys.sleep(0.1)
  out <- readLines(out_file)
  expect_equal(out[1], "interrupted")
  expect_equal(out[3], "zelk")
  # The run alone takes a minute and more; stopped, it ends within a few seconds of
  # the signal.
  expect_lt(as.numeric(out[2]), 15)
})
