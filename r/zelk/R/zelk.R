# The vote codes the core reads: 1 yea, 6 nay, 9 no vote, 0 not in the legislature.
.core_yea <- 1L
.core_nay <- 6L
.core_missing <- 9L
.core_absent <- 0L

zelk <- function(x, dims = 2, polarity = NULL, min_votes = 20, cutoff = 0.025,
                 iterations = 10, window = 5, seed = NULL, threads = NULL,
                 yea = NULL, nay = NULL, missing = NULL, reports = FALSE,
                 report_dir = NULL, title = NULL, id = "id", vote_id = "vote_id",
                 code = "code", name = "name", party = "party") {
  input_name <- paste(deparse(substitute(x)), collapse = " ")
  table <- .zelk_input(x, yea = yea, nay = nay, missing = missing, id = id,
                       vote_id = vote_id, code = code, name = name, party = party)
  dims <- .whole(dims, "dims", 1)
  iterations <- .whole(iterations, "iterations", 0)
  window <- .whole(window, "window", 0)
  min_votes <- .whole(min_votes, "min_votes", 0)
  if (!is.numeric(cutoff) || length(cutoff) != 1L || is.na(cutoff) || cutoff < 0 ||
      cutoff >= 0.5) {
    stop("cutoff must be one number from 0 to below 0.5", call. = FALSE)
  }
  if (!is.null(threads)) threads <- .whole(threads, "threads", 1)
  if (!is.null(seed)) {
    # The range of the command line's --seed: the random stream takes 1 to 2^31 - 2.
    seed <- .whole(seed, "seed", 1)
    if (seed > 2147483646) stop("seed must be from 1 to 2147483646", call. = FALSE)
  }
  if (!is.null(report_dir)) {
    if (!is.character(report_dir) || length(report_dir) != 1L || !dir.exists(report_dir)) {
      stop("report_dir must name an existing directory", call. = FALSE)
    }
    report_dir <- normalizePath(report_dir)
  }

  codes <- table$codes
  n <- nrow(codes)
  m <- ncol(codes)
  # Screening keeps the legislators with more than min_votes yeas and nays (0 takes
  # the default of 10, as in the control file); polarity counts among those.
  applied_min <- if (min_votes <= 0) 10L else as.integer(min_votes)
  recorded <- rowSums(codes == .core_yea | codes == .core_nay)
  kept <- recorded > applied_min
  ordinals <- .polarity(polarity, table$labels, kept, recorded, applied_min, dims)

  ids <- .identifiers(table$labels)
  settings <- list(
    vote_file = substr(gsub("[^ -~]", "?", input_name), 1L, 64L),
    title = substr(gsub("[^ -~]", "?", if (!is.null(title)) title else
      if (!is.null(table$title)) table$title else paste("zelk run on", input_name)), 1L, 64L),
    vote_format = sprintf("(%dA1,%dI1)", ids$width, m),
    legislator_format = sprintf("(I5,1X,%dA1,2I5,30F8.3)", ids$width),
    dims = as.integer(dims), rollcalls = m, iterations = as.integer(iterations),
    id_chars = ids$width, polarity1 = ordinals[1L], polarity2 = ordinals[2L],
    min_votes = as.integer(min_votes), cutoff = cutoff, window = as.integer(window),
    threads = if (is.null(threads)) 0L else as.integer(threads)
  )
  storage.mode(codes) <- "integer"
  out <- .zelk_run(settings, ids$ids, codes, seed, report_dir)

  legislators <- .legislator_frame(out, table, kept, recorded, applied_min, dims)
  rollcalls <- .rollcall_frame(out, table, kept, cutoff, dims)
  fit <- as.data.frame(out$fit, stringsAsFactors = FALSE)

  result <- list(
    legislators = legislators,
    rollcalls = rollcalls,
    fit = fit,
    seed = out$seed,
    settings = list(dims = as.integer(dims), polarity = table$labels[which(kept)[ordinals]],
                    polarity_ordinals = ordinals, min_votes = applied_min,
                    cutoff = max(cutoff, 0.005), iterations = as.integer(iterations),
                    window = if (window <= 0) 5L else as.integer(window),
                    threads = threads, input = table$kind, codes = table$codes_used,
                    report_dir = report_dir),
    console = out$reports$console,
    reports = if (isTRUE(reports)) .report_texts(out$reports, report_dir)
  )
  class(result) <- "zelk"
  result
}

# The three reports as text: kept in memory, or read back from report_dir.
.report_texts <- function(kept, report_dir) {
  files <- c("ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT")
  if (is.null(report_dir)) return(kept[files])
  texts <- lapply(file.path(report_dir, files), function(f) {
    paste(readLines(f, warn = FALSE), collapse = "\n")
  })
  stats::setNames(lapply(texts, function(t) if (nzchar(t)) paste0(t, "\n") else t), files)
}

.whole <- function(value, what, lowest) {
  if (!is.numeric(value) || length(value) != 1L || is.na(value) || value != round(value) ||
      value < lowest) {
    stop(sprintf("%s must be one whole number of at least %d", what, lowest), call. = FALSE)
  }
  value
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
.polarity <- function(polarity, labels, kept, recorded, applied_min, dims) {
  if (is.null(polarity)) return(c(1L, 1L))
  if (length(polarity) < 1L || length(polarity) > 2L || anyNA(polarity)) {
    stop("polarity must give one or two legislators (row names or row numbers)", call. = FALSE)
  }
  if (length(polarity) == 1L) polarity <- rep(polarity, 2L)
  rows <- integer(2L)
  for (k in 1:2) {
    p <- polarity[[k]]
    if (is.character(p)) {
      row <- match(p, labels)
      if (is.na(row)) stop(sprintf("polarity legislator '%s' is not a row of the input", p),
                           call. = FALSE)
    } else if (is.numeric(p) && p == round(p) && p >= 1 && p <= length(labels)) {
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

.legislator_frame <- function(out, table, kept, recorded, applied_min, dims) {
  n <- length(table$labels)
  l <- out$legislators
  rows <- l$source
  if (!identical(rows, which(kept))) stop("zelk: the core kept other legislators than expected")
  frame <- data.frame(name = table$labels, stringsAsFactors = FALSE)
  if (!is.null(table$legis.data)) {
    extra <- table$legis.data
    names(extra)[names(extra) == "name"] <- "legislator"
    rownames(extra) <- NULL
    frame <- cbind(frame, extra)
  }
  frame$kept <- kept
  frame$reason <- ifelse(kept, "", sprintf("%d yea and nay votes, not more than %d",
                                           recorded, applied_min))
  for (k in seq_len(dims)) {
    v <- rep(NA_real_, n)
    v[rows] <- l$coords[seq(k, length(l$coords), by = dims)]
    frame[[paste0("coord", k, "D")]] <- v
  }
  if (dims == 1) {
    frame$rank <- NA_real_
    frame$rank[rows] <- l$rank
  }
  frame$errors <- NA_integer_
  frame$errors[rows] <- l$errors
  frame$votes <- NA_integer_
  frame$votes[rows] <- l$votes
  frame$rate <- ifelse(is.na(frame$votes) | frame$votes == 0, NA_real_,
                       (frame$votes - frame$errors) / frame$votes)
  if (dims > 1) {
    frame$extent <- NA_real_
    frame$extent[rows] <- l$extent
  }
  rownames(frame) <- make.unique(table$labels)
  frame
}

.rollcall_frame <- function(out, table, kept_legislators, cutoff, dims) {
  m <- ncol(table$codes)
  r <- out$rollcalls
  cols <- r$source
  keep <- seq_len(m) %in% cols
  sub <- table$codes[kept_legislators, , drop = FALSE]
  yea <- colSums(sub == .core_yea)
  nay <- colSums(sub == .core_nay)
  share <- ifelse(yea + nay == 0, 0, pmin(yea, nay) / (yea + nay))
  labels <- table$rollcall_labels
  frame <- data.frame(name = labels, stringsAsFactors = FALSE)
  if (!is.null(table$vote.data)) {
    extra <- table$vote.data
    names(extra)[names(extra) == "name"] <- "vote"
    rownames(extra) <- NULL
    frame <- cbind(frame, extra)
  }
  frame$kept <- keep
  applied <- max(cutoff, 0.005)
  frame$reason <- ifelse(keep, "", sprintf("minority share %.3f, not more than %s",
                                           share, format(applied)))
  put <- function(values, na) {
    v <- rep(na, m)
    v[cols] <- values
    v
  }
  frame$yeas <- put(r$yeas, NA_integer_)
  frame$nays <- put(r$nays, NA_integer_)
  frame$errors <- put(r$errors, NA_integer_)
  frame$pre <- put(r$pre, NA_real_)
  frame$midpoint <- put(r$midpoint, NA_real_)
  if (dims == 1) {
    frame$cutpoint_rank <- put(r$cutpoint_rank, NA_real_)
  } else {
    for (k in seq_len(dims)) {
      frame[[paste0("normal", k, "D")]] <- put(r$normal[seq(k, length(r$normal), by = dims)],
                                               NA_real_)
    }
  }
  frame$code_below <- put(ifelse(r$code_below == .core_yea, "yea", "nay"), NA_character_)
  frame$code_above <- put(ifelse(r$code_above == .core_yea, "yea", "nay"), NA_character_)
  rownames(frame) <- make.unique(labels)
  frame
}
