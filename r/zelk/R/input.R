# The three kinds of input, each turned into one vote table in the core's codes
# (1 yea, 6 nay, 9 no vote, 0 not in the legislature) with row and column labels.

.zelk_input <- function(x, yea, nay, missing, id, vote_id, code, name, party) {
  if (inherits(x, "rollcall")) {
    .from_rollcall(x, yea, nay, missing)
  } else if (is.data.frame(x)) {
    .from_long(x, yea, nay, missing, id, vote_id, code, name, party)
  } else if (is.matrix(x) && (is.numeric(x) || is.logical(x))) {
    .from_matrix(x, yea, nay, missing)
  } else {
    stop("x must be a pscl rollcall object, a numeric matrix (legislators by votes, with ",
         "row names) or a data frame with one row per legislator and vote", call. = FALSE)
  }
}

# Codes of the command-line vote files: 1-3 yea, 4-6 nay, 7-9 and 0 no vote.
.default_codes <- list(yea = 1:3, nay = 4:6, missing = c(7:9, NA), notInLegis = 0)

.recode <- function(votes, codes, what) {
  out <- matrix(NA_integer_, nrow(votes), ncol(votes), dimnames = dimnames(votes))
  out[votes %in% codes$yea] <- .core_yea
  out[votes %in% codes$nay] <- .core_nay
  out[votes %in% codes$missing] <- .core_missing
  out[votes %in% codes$notInLegis] <- .core_absent
  if (anyNA(votes) && !any(is.na(c(codes$yea, codes$nay, codes$missing, codes$notInLegis)))) {
    out[is.na(votes)] <- .core_missing
  }
  bad <- which(is.na(out), arr.ind = TRUE)
  if (nrow(bad) > 0L) {
    i <- bad[1L, 1L]
    j <- bad[1L, 2L]
    row <- if (is.null(rownames(votes))) i else rownames(votes)[i]
    col <- if (is.null(colnames(votes))) j else colnames(votes)[j]
    stop(sprintf(paste0("%s: vote code %s (legislator '%s', vote '%s') is none of the ",
                        "yea (%s), nay (%s) or missing (%s) codes; %d cells hold such codes"),
                 what, format(votes[i, j]), row, col, .show(codes$yea), .show(codes$nay),
                 .show(c(codes$missing, codes$notInLegis)), nrow(bad)), call. = FALSE)
  }
  out
}

.show <- function(v) paste(format(v), collapse = ", ")

.codes <- function(base, yea, nay, missing) {
  if (!is.null(yea)) base$yea <- yea
  if (!is.null(nay)) base$nay <- nay
  if (!is.null(missing)) {
    base$missing <- missing
    base$notInLegis <- NULL
  }
  both <- intersect(base$yea, base$nay)
  if (length(both) > 0L) stop("code ", .show(both), " is given as yea and as nay", call. = FALSE)
  base
}

.labels <- function(votes, what) {
  labels <- rownames(votes)
  if (is.null(labels)) stop(what, " needs row names: they name the legislators", call. = FALSE)
  if (anyDuplicated(labels)) {
    stop(what, ": row name '", labels[anyDuplicated(labels)], "' is given twice", call. = FALSE)
  }
  labels
}

.table <- function(kind, votes, codes, legis.data = NULL, vote.data = NULL) {
  if (nrow(votes) < 1L || ncol(votes) < 1L) stop(kind, " holds no votes", call. = FALSE)
  recoded <- .recode(votes, codes, kind)
  rollcall_labels <- colnames(votes)
  if (is.null(rollcall_labels)) rollcall_labels <- paste0("vote", seq_len(ncol(votes)))
  list(kind = kind, codes = unname(recoded), labels = .labels(votes, kind),
       rollcall_labels = rollcall_labels, legis.data = legis.data, vote.data = vote.data,
       codes_used = codes)
}

.from_rollcall <- function(x, yea, nay, missing) {
  votes <- x$votes
  codes <- x$codes
  if (is.null(codes)) codes <- .default_codes
  codes <- .codes(codes[c("yea", "nay", "missing", "notInLegis")], yea, nay, missing)
  legis <- x$legis.data
  if (!is.null(legis) && nrow(legis) != nrow(votes)) legis <- NULL
  vdata <- x$vote.data
  if (!is.null(vdata) && nrow(vdata) != ncol(votes)) vdata <- NULL
  out <- .table("rollcall", votes, codes, legis, vdata)
  if (is.character(x$desc) && length(x$desc) == 1L && !is.na(x$desc)) out$title <- x$desc
  out
}

.from_matrix <- function(x, yea, nay, missing) {
  storage.mode(x) <- "double"
  .table("matrix", x, .codes(.default_codes, yea, nay, missing))
}

# The long layout of the command-line import: one row per legislator and vote, with
# the legislator's identifier, the vote's identifier and the code, and optionally
# the legislator's name and party. The rows are read by the command line's own
# import of that layout: legislators and votes keep the order in which they first
# appear, and a pair with no row is "not in the legislature".
.from_long <- function(x, yea, nay, missing, id, vote_id, code, name, party) {
  text <- function(v) {
    v <- if (is.factor(v)) as.character(v) else v
    out <- as.character(v)
    out[is.na(v)] <- ""
    out
  }
  as_codes <- function(v) text(v)
  yea <- as_codes(if (is.null(yea)) .default_codes$yea else yea)
  nay <- as_codes(if (is.null(nay)) .default_codes$nay else nay)
  missing <- as_codes(if (is.null(missing)) c(.default_codes$missing, 0) else missing)
  columns <- lapply(x, text)
  names(columns) <- names(x)
  long <- .zelk_long(columns, id, vote_id, code, name, party, yea, nay, missing)
  votes <- long$codes
  dimnames(votes) <- list(long$ids, long$rollcalls)
  legis <- data.frame(row.names = seq_along(long$ids))
  if (name %in% names(x)) legis$legislator <- long$names
  if (party %in% names(x)) legis$party <- long$parties
  core <- list(yea = .core_yea, nay = .core_nay, missing = .core_missing,
               notInLegis = .core_absent)
  out <- .table("data frame", votes, core, if (ncol(legis) > 0L) legis)
  out$codes_used <- list(yea = yea, nay = nay, missing = missing)
  out
}
