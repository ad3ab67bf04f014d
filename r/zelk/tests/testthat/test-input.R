test_that("a matrix, its rollcall object and its long data frame give one result", {
  votes <- planted_votes()
  from_matrix <- zelk(votes, dims = 2, min_votes = 10, seed = 11)
  expect_s3_class(from_matrix, "zelk")
  expect_equal(from_matrix$legislators$name, rownames(votes))
  expect_true(all(c("coord1D", "coord2D", "errors", "votes", "rate", "extent", "kept",
                    "reason") %in% names(from_matrix$legislators)))
  expect_true(all(c("yeas", "nays", "errors", "pre", "midpoint", "normal1D", "normal2D",
                    "kept", "reason") %in% names(from_matrix$rollcalls)))

  skip_if_not_installed("pscl")
  rc <- pscl::rollcall(votes, yea = c(1, 2, 3), nay = c(4, 5, 6), missing = c(7, 8, 9),
                       notInLegis = 0,
                       legis.data = data.frame(party = ifelse(grepl("left", rownames(votes)),
                                                              "L", "R"),
                                               row.names = rownames(votes)))
  from_rollcall <- zelk(rc, dims = 2, min_votes = 10, seed = 11)
  expect_equal(from_rollcall$legislators$coord1D, from_matrix$legislators$coord1D)
  expect_equal(from_rollcall$rollcalls$normal2D, from_matrix$rollcalls$normal2D)
  expect_equal(from_rollcall$legislators$party, ifelse(grepl("left", rownames(votes)), "L", "R"))

  long <- data.frame(id = rep(rownames(votes), ncol(votes)),
                     vote_id = rep(colnames(votes), each = nrow(votes)),
                     code = as.vector(votes), stringsAsFactors = FALSE)
  # A pair without a row is not in the legislature, as code 0 is in the matrix.
  long <- long[!(long$id == "L07 left" & long$vote_id == "V03"), ]
  votes["L07 left", "V03"] <- 0
  from_matrix <- zelk(votes, dims = 2, min_votes = 10, seed = 11)
  # Legislators and votes take the order in which they first appear.
  from_long <- zelk(long, dims = 2, min_votes = 10, seed = 11)
  expect_equal(from_long$legislators$coord2D, from_matrix$legislators$coord2D)
  expect_equal(from_long$fit, from_matrix$fit)
})

test_that("codes follow the rollcall object or the yea, nay and missing arguments", {
  votes <- planted_votes()
  ones <- ifelse(votes == 1, 1, ifelse(votes == 6, 0, NA))
  a <- zelk(votes, dims = 1, min_votes = 10, seed = 3)
  b <- zelk(ones, dims = 1, min_votes = 10, seed = 3, yea = 1, nay = 0, missing = NA)
  expect_equal(a$legislators$rank, b$legislators$rank)
  expect_equal(a$rollcalls$midpoint, b$rollcalls$midpoint)
})

test_that("a code that is none of the given codes is an error naming it", {
  votes <- planted_votes()
  votes[3, 5] <- 42
  expect_error(zelk(votes, seed = 1),
               "vote code 42 \\(legislator 'L03 left', vote 'V05'\\) is none of the yea")
  ones <- ifelse(votes == 1, 1, 0)
  expect_error(zelk(ones, yea = 1, nay = 1, missing = NA), "given as yea and as nay")
})

test_that("input that is not a vote table is refused", {
  expect_error(zelk(list(1, 2)), "must be a pscl rollcall object")
  votes <- planted_votes()
  rownames(votes) <- NULL
  expect_error(zelk(votes), "needs row names")
  long <- data.frame(id = "a", vote = "b", code = 1)
  expect_error(zelk(long), "data frame: no column 'vote_id'")
})

test_that("the long data frame is read as the command line's import reads it", {
  votes <- planted_votes()[1:6, 1:4]
  long <- data.frame(id = rep(rownames(votes), ncol(votes)),
                     vote_id = rep(colnames(votes), each = nrow(votes)),
                     code = as.vector(votes), stringsAsFactors = FALSE)
  bad <- long
  bad$code[7] <- 42
  expect_error(zelk(bad), paste0("zelk: data frame row 7, column code: the value '42' is in ",
                                 "none of yea, nay and missing"), fixed = TRUE)
  twice <- rbind(long, long[5, ])
  expect_error(zelk(twice), "data frame row 25: a second vote of 'L05 left' on 'V01' (the first is in row 5)",
               fixed = TRUE)
  expect_error(zelk(long, yea = 1, nay = 1), "the value '1' of nay is in another list as well")
})
