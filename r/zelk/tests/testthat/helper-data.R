# A small planted data set: legislators on a line (two parties), roll calls with
# cutpoints along it, a few votes flipped and a few missing.
planted_votes <- function(n = 40, m = 60, seed = 7) {
  old <- if (exists(".Random.seed", envir = globalenv())) get(".Random.seed", envir = globalenv())
  on.exit(if (!is.null(old)) assign(".Random.seed", old, envir = globalenv()))
  set.seed(seed)
  x <- sort(runif(n, -1, 1))
  y <- runif(n, -1, 1)
  votes <- matrix(0, n, m)
  for (j in seq_len(m)) {
    angle <- runif(1, -0.6, 0.6)
    c0 <- runif(1, -0.7, 0.7)
    side <- cos(angle) * x + sin(angle) * y > c0
    votes[, j] <- ifelse(side, 1, 6)
  }
  flip <- sample(length(votes), round(0.03 * length(votes)))
  votes[flip] <- 7 - votes[flip]
  votes[sample(length(votes), round(0.03 * length(votes)))] <- 9
  rownames(votes) <- sprintf("L%02d %s", seq_len(n), ifelse(x < 0, "left", "right"))
  colnames(votes) <- sprintf("V%02d", seq_len(m))
  votes
}

# The command line's figures for examples/senate109-2d with seed 4242: per kept
# legislator, its two coordinates as printed.
golden_senate_coordinates <- function() {
  path <- test_path("senate109-2d-ZELK25.DAT")
  if (!file.exists(path)) return(NULL)
  lines <- readLines(path)[2:103]
  fields <- strsplit(trimws(substr(lines, nchar(lines) - 15L, nchar(lines))), " +")
  matrix(as.numeric(unlist(fields)), ncol = 2, byrow = TRUE)
}

# A coordinate as the reports print it (F8.3): a value that rounds to zero has no sign.
printed <- function(v) sub("^(\\s*)-(0\\.000)$", "\\1 \\2", sprintf("%8.3f", v))

# A frame of the shape of MCMCpack's Senate data set: numeric identifier, state code
# and party code, text state name and member name, then one column per vote coded
# 1 yea, 0 nay, NA missing.
senate_like_frame <- function(votes = planted_votes()) {
  n <- nrow(votes)
  binary <- ifelse(votes == 1, 1, ifelse(votes == 6, 0, NA))
  colnames(binary) <- paste0("r", seq_len(ncol(binary)))
  frame <- data.frame(id = 10000 + seq_len(n), statecode = 40 + (seq_len(n) %% 9),
                      statename = rep_len(c("ALABAMA", "ALASKA", "ARIZONA"), n),
                      party = ifelse(grepl("left", rownames(votes)), 100, 200),
                      member = rownames(votes), stringsAsFactors = FALSE)
  cbind(frame, as.data.frame(binary))
}
