# The kinds of input, each turned into one vote table in the core's codes (1 yea,
# 6 nay, 9 no vote, 0 not in the legislature) with row and column labels.

.zelk_input <- function(x, yea, nay, missing, id, vote_id, code, name, party) {
  for (arg in c("yea", "nay", "missing")) {
    v <- get(arg)
    if (!is.null(v) && (!is.atomic(v) || length(v) == 0L || is.matrix(v))) {
      stop(arg, " must be NULL or a vector of vote codes (numbers, logicals or text)",
           call. = FALSE)
    }
  }
  if (inherits(x, "rollcall")) {
    .from_list(x, yea, nay, missing, "rollcall")
  } else if (is.data.frame(x)) {
    if (all(c(vote_id, code) %in% names(x))) {
      .from_long(x, yea, nay, missing, id, vote_id, code, name, party)
    } else {
      .from_wide(x, yea, nay, missing, id, name, party)
    }
  } else if (is.list(x) && !is.null(x$votes)) {
    .from_list(x, yea, nay, missing, "list")
  } else if (is.matrix(x) && (is.numeric(x) || is.logical(x) || is.character(x))) {
    .from_matrix(x, yea, nay, missing)
  } else {
    stop("x must be a pscl rollcall object, a list with a votes matrix, a matrix of vote ",
         "codes (legislators by votes, with row names), a data frame with one row per ",
         "legislator and one column per vote, or a data frame with one row per legislator ",
         "and vote (columns ", vote_id, " and ", code, ")", call. = FALSE)
  }
}

# Codes of the command line's vote files: 1-3 yea, 4-6 nay, 7-9 and NA no vote,
# 0 not in the legislature.
.default_codes <- list(yea = 1:3, nay = 4:6, missing = c(7:9, NA), notInLegis = 0)

# The coding of pscl's data sets and of many 0/1 tables: 1 yea, 0 nay, NA missing.
.binary_codes <- list(yea = 1, nay = 0, missing = NA, notInLegis = NULL)

.show <- function(v) paste(ifelse(is.na(v), "NA", format(v, trim = TRUE)), collapse = ", ")

# The code lists: the base lists with the given ones in their place. A code named in
# yea or nay means that whatever the base lists say: it is taken out of the others.
# A given missing list replaces both the missing and the not-in-legislature codes.
.codes <- function(base, yea, nay, missing) {
  given <- list(yea = yea, nay = nay, missing = missing)
  if (!is.null(yea)) base$yea <- yea
  if (!is.null(nay)) base$nay <- nay
  if (!is.null(missing)) {
    base$missing <- missing
    base$notInLegis <- NULL
  }
  for (pair in list(c("yea", "nay"), c("yea", "missing"), c("nay", "missing"))) {
    both <- intersect(given[[pair[1]]], given[[pair[2]]])
    if (length(both) > 0L) {
      stop("code ", .show(both), " is given as ", pair[1], " and as ", pair[2], call. = FALSE)
    }
  }
  named <- c(yea, nay)
  for (k in c("yea", "nay", "missing", "notInLegis")) {
    own <- given[[if (k == "notInLegis") "missing" else k]]
    if (is.null(own)) base[[k]] <- setdiff(base[[k]], named)
  }
  base
}

# Whether the values hold nothing but 0, 1 and NA (and at least one 0 or 1).
.binary <- function(values) {
  all(is.na(values) | values %in% c(0, 1)) && any(!is.na(values))
}

# The codes of a numeric, logical or character vote table: the given lists over the
# command line's, or, when none is given and the table holds only 0, 1 and NA, the
# 0/1 coding, said once.
.choose_codes <- function(values, yea, nay, missing, what) {
  none_given <- is.null(yea) && is.null(nay) && is.null(missing)
  if (is.logical(values)) {
    return(.codes(.binary_codes, yea, nay, missing))
  }
  if (is.character(values)) {
    if (is.null(yea) || is.null(nay)) {
      stop(what, " holds text: give the codes that mean yea and nay (yea = , nay = ), ",
           "and missing = for any other code", call. = FALSE)
    }
    return(.codes(list(yea = NULL, nay = NULL, missing = c(NA, ""), notInLegis = NULL),
                  yea, nay, missing))
  }
  if (none_given && .binary(values)) {
    message("zelk: the votes hold only 0, 1 and NA: read as 1 yea, 0 nay, NA missing ",
            "(give yea, nay and missing to read them otherwise)")
    return(.binary_codes)
  }
  .codes(.default_codes, yea, nay, missing)
}

.recode <- function(votes, codes, what, row_labels, column_labels) {
  out <- matrix(NA_integer_, nrow(votes), ncol(votes))
  out[votes %in% codes$yea] <- .core_yea
  out[votes %in% codes$nay] <- .core_nay
  out[votes %in% codes$missing] <- .core_missing
  out[votes %in% codes$notInLegis] <- .core_absent
  bad <- which(is.na(out), arr.ind = TRUE)
  if (nrow(bad) > 0L) {
    i <- bad[1L, 1L]
    j <- bad[1L, 2L]
    shown <- if (is.na(votes[i, j])) "NA" else format(votes[i, j])
    if (is.character(votes)) shown <- sprintf("'%s'", shown)
    stop(sprintf(paste0("%s: vote code %s (legislator '%s', vote '%s') is none of the ",
                        "yea (%s), nay (%s) or missing (%s) codes; %d cells hold such codes: ",
                        "give it in yea, nay or missing"),
                 what, shown, row_labels[i], column_labels[j], .show(codes$yea),
                 .show(codes$nay), .show(c(codes$missing, codes$notInLegis)), nrow(bad)),
         call. = FALSE)
  }
  out
}

.labels <- function(votes, what) {
  labels <- rownames(votes)
  if (is.null(labels)) stop(what, " needs row names: they name the legislators", call. = FALSE)
  if (anyNA(labels) || any(labels == "")) {
    stop(what, ": row ", which(is.na(labels) | labels == "")[1L], " has no name", call. = FALSE)
  }
  if (anyDuplicated(labels)) {
    stop(what, ": row name '", labels[anyDuplicated(labels)], "' is given twice", call. = FALSE)
  }
  labels
}

.table <- function(kind, votes, codes, labels, legis.data = NULL, vote.data = NULL) {
  if (nrow(votes) < 1L || ncol(votes) < 1L) stop(kind, " holds no votes", call. = FALSE)
  rollcall_labels <- colnames(votes)
  if (is.null(rollcall_labels)) rollcall_labels <- paste0("vote", seq_len(ncol(votes)))
  recoded <- .recode(votes, codes, kind, labels, rollcall_labels)
  list(kind = kind, codes = recoded, labels = labels, rollcall_labels = rollcall_labels,
       legis.data = legis.data, vote.data = vote.data, codes_used = codes)
}

# A pscl rollcall object, or a plain list of the same shape (votes, and optionally
# codes, legis.data, vote.data, desc), as pscl's data sets are.
.from_list <- function(x, yea, nay, missing, kind) {
  votes <- x$votes
  what <- if (kind == "rollcall") "rollcall object" else "x$votes"
  if (is.data.frame(votes)) votes <- as.matrix(votes)
  if (!is.matrix(votes) || !(is.numeric(votes) || is.logical(votes) || is.character(votes))) {
    stop(what, " must be a matrix of vote codes", call. = FALSE)
  }
  codes <- x$codes
  codes <- if (is.list(codes) && all(c("yea", "nay") %in% names(codes))) {
    .codes(list(yea = codes$yea, nay = codes$nay, missing = codes$missing,
                notInLegis = codes$notInLegis), yea, nay, missing)
  } else {
    .choose_codes(votes, yea, nay, missing, what)
  }
  legis <- x$legis.data
  if (!is.data.frame(legis) || nrow(legis) != nrow(votes)) legis <- NULL
  vdata <- x$vote.data
  if (!is.data.frame(vdata) || nrow(vdata) != ncol(votes)) vdata <- NULL
  out <- .table(kind, votes, codes, .labels(votes, what), legis, vdata)
  if (is.character(x$desc) && length(x$desc) == 1L && !is.na(x$desc)) out$title <- x$desc
  out
}

.from_matrix <- function(x, yea, nay, missing) {
  codes <- .choose_codes(x, yea, nay, missing, "matrix")
  .table("matrix", x, codes, .labels(x, "matrix"))
}

# A data frame with one row per legislator. The vote columns are the numeric and
# logical ones; the columns named by id, name and party and every other column
# (text, factors) describe the legislators, and so do numeric columns ahead of the
# first vote column that hold values no vote code takes (a state code, an ICPSR
# number), which is said. The legislators are named by the id column, else by
# the row names, else by the name column.
.from_wide <- function(x, yea, nay, missing, id, name, party) {
  columns <- names(x)
  if (is.null(columns) || anyDuplicated(columns) || any(columns == "")) {
    stop("x: every column of the data frame needs a name of its own", call. = FALSE)
  }
  named <- intersect(c(id, name, party), columns)
  votable <- vapply(x, function(v) (is.numeric(v) || is.logical(v)) && !is.factor(v), TRUE) &
    !(columns %in% named)
  if (!any(votable)) {
    stop("x: the data frame has no numeric or logical column to read as votes; a data ",
         "frame with one row per vote needs the columns named by vote_id and code",
         call. = FALSE)
  }
  lists <- if (is.null(yea) && is.null(nay) && is.null(missing)) .default_codes else
    .codes(.default_codes, yea, nay, missing)
  allowed <- c(lists$yea, lists$nay, lists$missing, lists$notInLegis, 0, 1, NA)
  fits <- vapply(seq_along(x), function(k) votable[k] &&
                   all(as.numeric(x[[k]]) %in% allowed | is.na(x[[k]])), TRUE)
  # A row index (1, 2, ..., n, as read.csv reads the unnamed first column that
  # write.csv and pandas write) is never a vote.
  index <- vapply(x, function(v) is.numeric(v) && length(v) > 1L &&
                    isTRUE(all(v == seq_along(v))), TRUE)
  names(fits) <- columns
  fits[index] <- FALSE
  first <- which(votable & fits)[1L]
  leading <- which(votable & !fits & seq_along(columns) < if (is.na(first)) Inf else first)
  if (length(leading) > 0L) {
    message("zelk: column", if (length(leading) > 1L) "s" else "", " ",
            paste0("'", columns[leading], "'", collapse = ", "),
            " hold", if (length(leading) == 1L) "s" else "",
            " values no vote code takes: read as legislator data")
    votable[leading] <- FALSE
  }
  # A column of text among the votes means that a name column was not named.
  text_after <- which(!votable & !(columns %in% named) & seq_along(columns) >
                        if (is.na(first)) Inf else first)
  votes <- as.matrix(x[votable])
  if (is.logical(votes)) storage.mode(votes) <- "logical" else storage.mode(votes) <- "double"
  codes <- .choose_codes(votes, yea, nay, missing, "x")
  labels <- if (id %in% columns) {
    as.character(x[[id]])
  } else if (.row_names_info(x) > 0L) {
    rownames(x)
  } else if (name %in% columns) {
    as.character(x[[name]])
  } else {
    stop("x: no column '", id, "' names the legislators: give id = the name of the column ",
         "of their identifiers (or give the data frame row names)", call. = FALSE)
  }
  rownames(votes) <- labels
  what <- if (id %in% columns) paste0("x$", id) else "x"
  labels <- .labels(votes, what)
  legis <- x[!votable]
  legis <- legis[setdiff(names(legis), id)]
  rownames(legis) <- NULL
  out <- tryCatch(.table("data frame", votes, codes, labels,
                         if (ncol(legis) > 0L) legis),
                  error = function(e) {
                    msg <- conditionMessage(e)
                    if (length(text_after) > 0L) {
                      msg <- paste0(msg, "; column", if (length(text_after) > 1L) "s", " ",
                                    paste0("'", columns[text_after], "'", collapse = ", "),
                                    " are not read as votes")
                    }
                    stop(msg, call. = FALSE)
                  })
  out$kind <- "data frame"
  out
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
  as_codes <- function(v) {
    out <- text(v)
    out[is.na(v)] <- ""
    out
  }
  .codes(.default_codes, yea, nay, missing)  # the lists given must not overlap
  yea_codes <- as_codes(if (is.null(yea)) .default_codes$yea else yea)
  nay_codes <- as_codes(if (is.null(nay)) .default_codes$nay else nay)
  missing_codes <- as_codes(if (is.null(missing)) c(.default_codes$missing, 0) else missing)
  # A code named in yea or nay means that whatever the default lists say.
  if (is.null(missing)) missing_codes <- setdiff(missing_codes, c(yea_codes, nay_codes))
  if (is.null(nay)) nay_codes <- setdiff(nay_codes, yea_codes)
  if (is.null(yea)) yea_codes <- setdiff(yea_codes, nay_codes)
  columns <- lapply(x, text)
  names(columns) <- names(x)
  long <- .zelk_long(columns, id, vote_id, code, name, party, yea_codes, nay_codes,
                     missing_codes)
  votes <- long$codes
  legis <- data.frame(row.names = seq_along(long$ids))
  if (name %in% names(x)) legis$name <- long$names
  if (party %in% names(x)) legis$party <- long$parties
  core <- list(yea = .core_yea, nay = .core_nay, missing = .core_missing,
               notInLegis = .core_absent)
  dimnames(votes) <- list(long$ids, long$rollcalls)
  out <- .table("data frame", votes, core, .labels(votes, "x"),
                if (ncol(legis) > 0L) legis)
  out$codes_used <- list(yea = yea_codes, nay = nay_codes, missing = missing_codes)
  out
}
