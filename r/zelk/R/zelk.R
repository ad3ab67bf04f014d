# The vote codes the core reads: 1 yea, 6 nay, 9 no vote, 0 not in the legislature.
.core_yea <- 1L
.core_nay <- 6L
.core_missing <- 9L
.core_absent <- 0L

# The core's table limits: vote records read, legislators kept, vote columns,
# dimensions.
.max_rows <- 1899L
.max_kept <- 1879L
.max_columns <- 21011L
.max_dims <- 25L

# The defaults of the command line's import (zelk import and zelk fit).
.defaults <- list(min_votes = 10L, cutoff = 0.005, iterations = 10L, window = 5L)

# The report files a run writes, and the other files of a command-line run folder.
.report_files <- c("ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT")
.run_files <- c(.report_files, "ZELKSTRT_2006.DAT", "legislators.csv", "rollcalls.csv",
                "fit.json")

zelk <- function(x, dims = 2, polarity = NULL, min_votes = 10, cutoff = 0.005,
                 iterations = 10, window = 5, seed = NULL, threads = NULL,
                 yea = NULL, nay = NULL, missing = NULL, reports = FALSE,
                 report_dir = NULL, overwrite = FALSE, title = NULL, id = "id",
                 vote_id = "vote_id", code = "code", name = "name", party = "party") {
  input_name <- paste(deparse(substitute(x)), collapse = " ")
  dims <- .whole(dims, "dims", 1, .max_dims)
  iterations <- .whole(iterations, "iterations", if (dims > 1) 1 else 0, 99999)
  window <- .whole(window, "window", 1, 5)
  min_votes <- .whole(min_votes, "min_votes", 0, 99999)
  cutoff <- .cutoff(cutoff)
  threads <- .threads(threads)
  seed <- .seed(seed)
  .flag(reports, "reports")
  .flag(overwrite, "overwrite")
  if (!is.null(title)) .text(title, "title")
  for (arg in c("id", "vote_id", "code", "name", "party")) .text(get(arg), arg)
  report_dir <- .report_dir(report_dir, overwrite)

  table <- .zelk_input(x, yea = yea, nay = nay, missing = missing, id = id,
                       vote_id = vote_id, code = code, name = name, party = party)
  codes <- table$codes
  n <- nrow(codes)
  m <- ncol(codes)
  if (n > .max_rows) {
    stop(sprintf("x has %d legislators; the scaling reads at most %d", n, .max_rows),
         call. = FALSE)
  }
  if (m > .max_columns) {
    stop(sprintf("x has %d votes; the scaling reads at most %d", m, .max_columns),
         call. = FALSE)
  }

  # Screening as the core applies it: legislators with more than min_votes yeas and
  # nays, roll calls whose minority share is above the cutoff.
  applied_min <- if (min_votes == 0) .defaults$min_votes else as.integer(min_votes)
  if (min_votes == 0) {
    warning("min_votes = 0 is taken as ", applied_min, ", the smallest the screening applies",
            call. = FALSE)
  }
  screen <- .zelk_screen(codes, cutoff$applied, applied_min)
  kept <- screen$keep_legislator
  .check_screened(screen, applied_min, cutoff$applied, n)
  ordinals <- .polarity(polarity, table$labels, kept,
                        screen$legislator_yeas + screen$legislator_nays, applied_min)

  ids <- .identifiers(table$labels)
  settings <- list(
    vote_file = substr(gsub("[^ -~]", "?", input_name), 1L, 64L),
    title = substr(gsub("[^ -~]", "?", if (!is.null(title)) title else
      if (!is.null(table$title)) table$title else paste("zelk run on", input_name)), 1L, 64L),
    vote_format = sprintf("(%dA1,%dI1)", ids$width, m),
    legislator_format = sprintf("(I5,1X,%dA1,2I5,30F8.3)", ids$width),
    dims = as.integer(dims), rollcalls = m, iterations = as.integer(iterations),
    id_chars = ids$width, polarity1 = ordinals[1L], polarity2 = ordinals[2L],
    min_votes = applied_min, cutoff = cutoff$applied, window = as.integer(window),
    threads = threads
  )
  storage.mode(codes) <- "integer"
  out <- .zelk_run(settings, ids$ids, codes, seed, report_dir)
  if (!identical(out$legislators$source, which(kept)) ||
      !identical(out$rollcalls$source, which(screen$keep_rollcall))) {
    stop("zelk: internal error: the run kept other legislators or roll calls than its ",
         "screening rules give; please report it", call. = FALSE)
  }

  result <- list(
    legislators = .legislator_frame(out, table, screen, applied_min, dims),
    rollcalls = .rollcall_frame(out, table, screen, cutoff$applied, dims),
    fit = as.data.frame(out$fit, stringsAsFactors = FALSE),
    seed = out$seed,
    settings = list(dims = as.integer(dims), polarity = table$labels[which(kept)[ordinals]],
                    polarity_ordinals = ordinals, min_votes = applied_min,
                    cutoff = cutoff$applied, iterations = as.integer(iterations),
                    window = as.integer(window), threads = threads, input = table$kind,
                    codes = table$codes_used, report_dir = report_dir),
    console = out$reports$console,
    reports = if (isTRUE(reports)) .report_texts(out$reports, report_dir)
  )
  # What a bootstrap of this fit runs again: the settings and the vote table the core
  # was given.
  attr(result, "core") <- list(settings = settings, ids = ids$ids, codes = codes)
  class(result) <- "zelk"
  result
}

# The three reports as text: kept in memory, or read back from report_dir.
.report_texts <- function(kept, report_dir) {
  if (is.null(report_dir)) return(kept[.report_files])
  texts <- lapply(file.path(report_dir, .report_files), function(f) {
    paste(readLines(f, warn = FALSE), collapse = "\n")
  })
  stats::setNames(lapply(texts, function(t) if (nzchar(t)) paste0(t, "\n") else t),
                  .report_files)
}

# The value as R prints it, for messages.
.shown <- function(value) {
  if (is.null(value)) return("NULL")
  if (!is.atomic(value)) return(paste0("a ", class(value)[1L]))
  if (length(value) != 1L) return(paste0("a vector of length ", length(value)))
  if (is.character(value)) return(sprintf("'%s'", value))
  format(value)
}

.whole <- function(value, what, lowest, highest) {
  if (!is.numeric(value) || length(value) != 1L || !is.finite(value) ||
      value != round(value) || value < lowest || value > highest) {
    stop(sprintf("%s must be a whole number from %s to %s, not %s", what,
                 format(lowest, scientific = FALSE), format(highest, scientific = FALSE),
                 .shown(value)), call. = FALSE)
  }
  as.integer(value)
}

.flag <- function(value, what) {
  if (!is.logical(value) || length(value) != 1L || is.na(value)) {
    stop(what, " must be TRUE or FALSE, not ", .shown(value), call. = FALSE)
  }
}

.text <- function(value, what) {
  if (!is.character(value) || length(value) != 1L || is.na(value)) {
    stop(what, " must be one character string, not ", .shown(value), call. = FALSE)
  }
}

# The minority cutoff: a share from 0 to below 0.5 with at most three decimals, as
# the command line takes it; below 0.005 the screening applies 0.005, which is said.
.cutoff <- function(cutoff) {
  if (!is.numeric(cutoff) || length(cutoff) != 1L || !is.finite(cutoff) || cutoff < 0 ||
      cutoff >= 0.5) {
    stop("cutoff must be a minority share from 0 to below 0.5, not ", .shown(cutoff),
         call. = FALSE)
  }
  if (abs(round(cutoff, 3) - cutoff) > 1e-9) {
    stop("cutoff ", format(cutoff), " has more than three decimals", call. = FALSE)
  }
  applied <- round(cutoff, 3)
  if (applied < 0.005) {
    warning("cutoff = ", format(cutoff), " is raised to 0.005, the smallest the screening ",
            "applies", call. = FALSE)
    applied <- 0.005
  }
  list(given = cutoff, applied = applied)
}

# Worker threads: NULL or 0 for every core this process may use; more than that is
# capped, which is said.
.threads <- function(threads) {
  cores <- .zelk_cores()
  if (is.null(threads)) return(cores)
  if (!is.numeric(threads) || length(threads) != 1L || !is.finite(threads) ||
      threads != round(threads) || threads < 0) {
    stop("threads must be a whole number of at least 0 (0: every core), not ", .shown(threads),
         call. = FALSE)
  }
  if (threads == 0) return(cores)
  if (threads > cores) {
    warning(sprintf("threads = %s is capped at %d, the cores this R process may use",
                    format(threads), cores), call. = FALSE)
    return(cores)
  }
  as.integer(threads)
}

# The range of the command line's --seed: the random stream takes 1 to 2^31 - 2.
.seed <- function(seed) {
  if (is.null(seed)) return(NULL)
  .whole(seed, "seed", 1, 2147483646)
}

# The folder the report files go to: created when missing (its parent must exist);
# one that holds another run's files is refused unless overwrite = TRUE.
.report_dir <- function(report_dir, overwrite) {
  if (is.null(report_dir)) return(NULL)
  .text(report_dir, "report_dir")
  if (!dir.exists(report_dir)) {
    if (file.exists(report_dir)) stop("report_dir '", report_dir, "' is a file, not a folder",
                                      call. = FALSE)
    if (!dir.exists(dirname(report_dir))) {
      stop("report_dir '", report_dir, "': its parent folder does not exist", call. = FALSE)
    }
    dir.create(report_dir)
  }
  there <- .run_files[file.exists(file.path(report_dir, .run_files))]
  if (length(there) > 0L && !isTRUE(overwrite)) {
    stop(sprintf(paste0("report_dir '%s' holds the files of another run (%s); give ",
                        "overwrite = TRUE to replace its report files, or another folder"),
                 report_dir, paste(there, collapse = ", ")), call. = FALSE)
  }
  normalizePath(report_dir)
}

.check_screened <- function(screen, min_votes, cutoff, n) {
  kept <- sum(screen$keep_legislator)
  if (kept < 2L) {
    stop(sprintf(paste0("min_votes = %d keeps %d of the %d legislators (those with more than ",
                        "%d yea and nay votes); at least 2 are needed: give a smaller ",
                        "min_votes"), min_votes, kept, n, min_votes), call. = FALSE)
  }
  if (kept > .max_kept) {
    stop(sprintf(paste0("min_votes = %d keeps %d legislators; the scaling takes at most %d: ",
                        "give a larger min_votes or fewer legislators"), min_votes, kept,
                 .max_kept), call. = FALSE)
  }
  if (!any(screen$keep_rollcall)) {
    stop(sprintf(paste0("cutoff = %s keeps no roll call: every one has a minority share of ",
                        "%s or less; give a smaller cutoff"), format(cutoff), format(cutoff)),
         call. = FALSE)
  }
}

# Identifiers for the report records: the row labels in printable ASCII, as wide as
# the longest (at most 99 characters).
.identifiers <- function(labels) {
  ascii <- iconv(labels, from = "", to = "ASCII//TRANSLIT", sub = "?")
  ascii[is.na(ascii)] <- "?"
  ascii <- gsub("[^ -~]", "?", ascii)
  width <- min(99L, max(1L, nchar(ascii, type = "bytes")))
  list(ids = formatC(substr(ascii, 1L, width), width = -width), width = width)
}

# Polarity legislators by row label or row number among the input rows, turned into
# their places among the legislators that screening keeps.
.polarity <- function(polarity, labels, kept, recorded, applied_min) {
  if (is.null(polarity)) return(c(1L, 1L))
  if (!is.atomic(polarity) || length(polarity) < 1L || length(polarity) > 2L ||
      anyNA(polarity) || !(is.character(polarity) || is.numeric(polarity))) {
    stop("polarity must give one or two legislators (row names or row numbers), not ",
         .shown(polarity), call. = FALSE)
  }
  if (length(polarity) == 1L) polarity <- rep(polarity, 2L)
  rows <- integer(2L)
  for (k in 1:2) {
    p <- polarity[[k]]
    if (is.character(p)) {
      row <- match(p, labels)
      if (is.na(row)) stop(sprintf("polarity legislator '%s' is not a row of the input", p),
                           call. = FALSE)
    } else if (is.finite(p) && p == round(p) && p >= 1 && p <= length(labels)) {
      row <- as.integer(p)
    } else {
      stop(sprintf("polarity %s is not a row name or a row number from 1 to %d",
                   format(p), length(labels)), call. = FALSE)
    }
    if (!kept[row]) {
      stop(sprintf(paste0("polarity legislator '%s' (row %d) has %d yea and nay votes, ",
                          "not more than min_votes = %d: screening drops it"),
                   labels[row], row, recorded[row], applied_min), call. = FALSE)
    }
    rows[k] <- row
  }
  as.integer(cumsum(kept)[rows])
}

# A value per kept row put into a column of all rows.
.spread <- function(values, rows, n, na) {
  v <- rep(na, n)
  v[rows] <- values
  v
}

# `frame` with the user's key columns `extra` after its first columns; a key column
# whose name the table gives one of its own (`columns`, or those already in `frame`)
# is named key_NAME.
.with_keys <- function(frame, extra, columns) {
  if (is.null(extra)) return(frame)
  clash <- names(extra) %in% c(names(frame), columns)
  names(extra)[clash] <- paste0("key_", names(extra)[clash])
  rownames(extra) <- NULL
  cbind(frame, extra)
}

# The legislators' table, with the command line's column names (legislators.csv).
.legislator_frame <- function(out, table, screen, applied_min, dims) {
  n <- length(table$labels)
  l <- out$legislators
  rows <- l$source
  frame <- data.frame(row = seq_len(n), id = table$labels, stringsAsFactors = FALSE)
  frame <- .with_keys(frame, table$legis.data, .legislator_columns)
  kept <- screen$keep_legislator
  recorded <- screen$legislator_yeas + screen$legislator_nays
  frame$kept <- kept
  frame$drop_reason <- ifelse(kept, "", sprintf("%d yea or nay votes; more than %d needed (min_votes)",
                                                recorded, applied_min))
  frame$yeas_read <- screen$legislator_yeas
  frame$nays_read <- screen$legislator_nays
  frame$number <- .spread(seq_along(rows), rows, n, NA_integer_)
  for (k in seq_len(dims)) {
    frame[[paste0("coord", k)]] <-
      .spread(l$coords[seq(k, length(l$coords), by = dims)], rows, n, NA_real_)
  }
  if (dims == 1) {
    frame$rank <- .spread(l$rank, rows, n, NA_real_)
    frame$position <- .spread(l$position, rows, n, NA_integer_)
  } else {
    frame$reach <- .spread(l$reach, rows, n, NA_real_)
  }
  frame$errors <- .spread(l$errors, rows, n, NA_integer_)
  frame$votes <- .spread(l$votes, rows, n, NA_integer_)
  frame$classified <- ifelse(is.na(frame$votes) | frame$votes == 0, NA_real_,
                             (frame$votes - frame$errors) / frame$votes)
  rownames(frame) <- make.unique(table$labels)
  frame
}

.legislator_columns <- c("kept", "drop_reason", "yeas_read", "nays_read", "number", "rank",
                         "position", "reach", "errors", "votes", "classified",
                         paste0("coord", 1:25), "se", paste0("se", 1:25),
                         paste0("p025_", 1:25), paste0("p975_", 1:25), "bootstrap_replicates")

.rollcall_columns <- c("kept", "drop_reason", "yeas_read", "nays_read", "number", "yeas",
                       "nays", "errors", "pre", "code_below", "code_above", "cutpoint_rank",
                       "below", "above", "midpoint", paste0("normal", 1:25))

# The roll calls' table, with the command line's column names (rollcalls.csv).
.rollcall_frame <- function(out, table, screen, cutoff, dims) {
  m <- length(table$rollcall_labels)
  r <- out$rollcalls
  cols <- r$source
  frame <- data.frame(column = seq_len(m), id = table$rollcall_labels,
                      stringsAsFactors = FALSE)
  frame <- .with_keys(frame, table$vote.data, .rollcall_columns)
  keep <- screen$keep_rollcall
  yeas <- screen$rollcall_yeas
  nays <- screen$rollcall_nays
  total <- yeas + nays
  frame$kept <- keep
  frame$drop_reason <- ifelse(keep, "", ifelse(
    total == 0, "no yea or nay vote", ifelse(
      pmin(yeas, nays) == 0, "unanimous",
      sprintf("minority share %.3f not above the cutoff %.3f (cutoff)",
              pmin(yeas, nays) / pmax(total, 1), cutoff))))
  frame$yeas_read <- yeas
  frame$nays_read <- nays
  frame$number <- .spread(seq_along(cols), cols, m, NA_integer_)
  frame$yeas <- .spread(r$yeas, cols, m, NA_integer_)
  frame$nays <- .spread(r$nays, cols, m, NA_integer_)
  frame$errors <- .spread(r$errors, cols, m, NA_integer_)
  frame$pre <- .spread(r$pre, cols, m, NA_real_)
  side <- function(codes) ifelse(codes == .core_yea, "yea", "nay")
  frame$code_below <- .spread(side(r$code_below), cols, m, NA_character_)
  frame$code_above <- .spread(side(r$code_above), cols, m, NA_character_)
  if (dims == 1) {
    frame$cutpoint_rank <- .spread(r$cutpoint_rank, cols, m, NA_real_)
    frame$midpoint <- .spread(r$midpoint, cols, m, NA_real_)
  } else {
    frame$below <- .spread(r$below, cols, m, NA_integer_)
    frame$above <- .spread(r$above, cols, m, NA_integer_)
    frame$midpoint <- .spread(r$midpoint, cols, m, NA_real_)
    for (k in seq_len(dims)) {
      frame[[paste0("normal", k)]] <-
        .spread(r$normal[seq(k, length(r$normal), by = dims)], cols, m, NA_real_)
    }
  }
  rownames(frame) <- make.unique(table$rollcall_labels)
  frame
}
