test_that("every kind of input of one vote table gives one result", {
  votes <- planted_votes()
  reference <- zelk(votes, dims = 2, seed = 11)
  expect_s3_class(reference, "zelk")
  expect_equal(reference$legislators$id, rownames(votes))
  binary <- ifelse(votes == 1, 1, ifelse(votes == 6, 0, NA))
  frame <- senate_like_frame(votes)
  rownames(frame) <- NULL
  character_votes <- ifelse(votes == 1, "Yea", ifelse(votes == 6, "Nay", "Not Voting"))
  wide_csv <- tempfile(fileext = ".csv")
  on.exit(unlink(wide_csv))
  utils::write.csv(data.frame(id = rownames(votes), binary, check.names = FALSE), wide_csv)
  inputs <- list(
    `0/1 matrix with yea and nay` = function() zelk(binary, dims = 2, seed = 11, yea = 1, nay = 0),
    `0/1 matrix` = function() suppressMessages(zelk(binary, dims = 2, seed = 11)),
    `logical matrix` = function() zelk(binary == 1, dims = 2, seed = 11),
    `character matrix` = function()
      zelk(character_votes, dims = 2, seed = 11, yea = "Yea", nay = "Nay",
           missing = "Not Voting"),
    `plain list with votes` = function()
      suppressMessages(zelk(list(votes = binary, desc = "planted"), dims = 2, seed = 11)),
    `wide data frame` = function()
      suppressMessages(zelk(frame, dims = 2, seed = 11, id = "member")),
    `wide table read back by read.csv` = function()
      suppressMessages(zelk(utils::read.csv(wide_csv), dims = 2, seed = 11))
  )
  for (kind in names(inputs)) {
    fit <- inputs[[kind]]()
    expect_equal(fit$legislators$coord1, reference$legislators$coord1, label = kind)
    expect_equal(fit$rollcalls$normal2, reference$rollcalls$normal2, label = kind)
    expect_equal(fit$fit, reference$fit, label = kind)
  }

  skip_if_not_installed("pscl")
  rc <- pscl::rollcall(votes, yea = c(1, 2, 3), nay = c(4, 5, 6), missing = c(7, 8, 9),
                       notInLegis = 0,
                       legis.data = data.frame(party = ifelse(grepl("left", rownames(votes)),
                                                              "L", "R"),
                                               row.names = rownames(votes)))
  from_rollcall <- zelk(rc, dims = 2, seed = 11)
  expect_equal(from_rollcall$legislators$coord1, reference$legislators$coord1)
  expect_equal(from_rollcall$legislators$party, ifelse(grepl("left", rownames(votes)), "L", "R"))

  long <- data.frame(id = rep(rownames(votes), ncol(votes)),
                     vote_id = rep(colnames(votes), each = nrow(votes)),
                     code = as.vector(votes), stringsAsFactors = FALSE)
  # A pair without a row is not in the legislature, as code 0 is in the matrix.
  long <- long[!(long$id == "L07 left" & long$vote_id == "V03"), ]
  votes["L07 left", "V03"] <- 0
  from_matrix <- zelk(votes, dims = 2, seed = 11)
  # Legislators and votes take the order in which they first appear.
  from_long <- zelk(long, dims = 2, seed = 11)
  expect_equal(from_long$legislators$coord2, from_matrix$legislators$coord2)
  expect_equal(from_long$fit, from_matrix$fit)
})

test_that("0/1 votes are read as 1 yea, 0 nay, NA missing, and said once", {
  votes <- planted_votes()
  binary <- ifelse(votes == 1, 1, ifelse(votes == 6, 0, NA))
  expect_message(fit <- zelk(binary, dims = 1, seed = 3), "only 0, 1 and NA")
  said <- 0L
  withCallingHandlers(zelk(binary, dims = 1, seed = 3),
                      message = function(m) {
                        said <<- said + 1L
                        invokeRestart("muffleMessage")
                      })
  expect_equal(said, 1L)
  # Every nay counts: the yeas and nays read are all the cells that are not NA.
  expect_equal(fit$legislators$yeas_read + fit$legislators$nays_read,
               unname(rowSums(!is.na(binary))))
  # yea and nay given: no message, the same reading.
  expect_silent(named <- zelk(binary, dims = 1, seed = 3, yea = 1, nay = 0))
  expect_equal(named$legislators$rank, fit$legislators$rank)
  # A code named in yea or nay means that, whatever the default lists say: 7 is a
  # default no-vote code.
  sevens <- ifelse(votes == 1, 7, ifelse(votes == 6, 0, NA))
  expect_equal(zelk(sevens, dims = 1, seed = 3, yea = 7, nay = 0)$legislators$rank,
               fit$legislators$rank)
  # A logical matrix is TRUE yea, FALSE nay, NA missing, without a message.
  expect_silent(logical <- zelk(binary == 1, dims = 1, seed = 3))
  expect_equal(logical$legislators$rank, fit$legislators$rank)
})

test_that("pscl's sc9497 is scaled as a list and as its matrix", {
  skip_if_not_installed("pscl")
  sc9497 <- NULL
  utils::data("sc9497", package = "pscl", envir = environment())
  expect_message(from_list <- zelk(sc9497, dims = 1, seed = 5), "only 0, 1 and NA")
  from_matrix <- zelk(sc9497$votes, dims = 1, yea = 1, nay = 0, seed = 5)
  expect_equal(from_list$legislators$rank, from_matrix$legislators$rank)
  expect_equal(sum(from_list$legislators$kept), 9L)
  expect_gt(sum(from_list$rollcalls$kept), 100L)
  expect_equal(sum(from_list$legislators$nays_read), sum(sc9497$votes == 0, na.rm = TRUE))
})

test_that("a wide data frame takes its numeric columns as votes, the others as data", {
  frame <- senate_like_frame()
  said <- capture_messages(fit <- zelk(frame, dims = 2, seed = 2))
  expect_match(said[1], "column 'statecode' holds values no vote code takes")
  expect_match(said[2], "only 0, 1 and NA")
  l <- fit$legislators
  expect_equal(l$id, as.character(frame$id))
  expect_true(all(c("statecode", "statename", "party", "member") %in% names(l)))
  expect_equal(nrow(fit$rollcalls), ncol(frame) - 5L)
  expect_equal(fit$rollcalls$id, names(frame)[-(1:5)])
  # The parties' codes of the archive take the usual colours.
  colours <- ggplot2::ggplot_build(plot(fit))$data[[2]]$colour
  expect_setequal(unique(colours), c("#2166ac", "#b2182b"))
  # A value among the votes that no code takes is an error naming it and the text
  # columns that are not read as votes.
  frame$note <- "n"
  frame$r3[4] <- 42
  expect_error(suppressMessages(zelk(frame, dims = 2, seed = 2)),
               "vote code 42 .*'note' are not read as votes")
})

test_that("a code that is none of the given codes is an error naming it", {
  votes <- planted_votes()
  votes[3, 5] <- 42
  expect_error(zelk(votes, seed = 1),
               "vote code 42 \\(legislator 'L03 left', vote 'V05'\\) is none of the yea")
  ones <- ifelse(votes == 1, 1, 0)
  expect_error(zelk(ones, yea = 1, nay = 1, missing = NA), "given as yea and as nay")
  expect_error(zelk(ones, yea = 1, nay = 0, missing = 0), "given as nay and as missing")
  text <- ifelse(votes == 1, "Y", "N")
  expect_error(zelk(text), "holds text: give the codes that mean yea and nay")
  text[2, 2] <- "?"
  expect_error(zelk(text, yea = "Y", nay = "N"), "vote code '\\?'")
  expect_error(zelk(votes, yea = list(1)), "yea must be NULL or a vector of vote codes")
})

test_that("input that is not a vote table is refused", {
  expect_error(zelk(list(1, 2)), "must be a pscl rollcall object, a list with a votes matrix")
  votes <- planted_votes()
  rownames(votes) <- NULL
  expect_error(zelk(votes), "needs row names")
  expect_error(zelk(data.frame(a = c("x", "y"))), "no numeric or logical column")
  frame <- data.frame(v1 = c(1, 6), v2 = c(6, 1))
  expect_error(zelk(frame), "no column 'id' names the legislators")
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
  expect_error(zelk(long, yea = 1, nay = 1), "given as yea and as nay")
})
