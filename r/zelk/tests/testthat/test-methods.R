test_that("print, summary and plot work in one and two dimensions", {
  votes <- planted_votes()
  two <- zelk(votes, dims = 2, seed = 8)
  expect_output(print(two), "zelk scaling in 2 dimensions")
  expect_output(print(summary(two)), "Fit by pass")
  expect_s3_class(plot(two), "ggplot")
  lines <- zelk_cutting_lines(two, c("V01", "V02"))
  expect_equal(nrow(lines), 2L)
  # Both ends of a cutting line lie on its plane and on the unit circle.
  r <- two$rollcalls[c("V01", "V02"), ]
  expect_equal(lines$x * r$normal1 + lines$y * r$normal2, r$midpoint, tolerance = 1e-5)
  expect_equal(lines$xend^2 + lines$yend^2, c(1, 1), tolerance = 1e-5)
  expect_s3_class(plot(two, type = "rank"), "ggplot")

  one <- zelk(votes, dims = 1, seed = 8)
  expect_output(print(summary(one)), "by rank")
  expect_s3_class(plot(one), "ggplot")
  expect_error(zelk_cutting_lines(one), "two or more dimensions")
})

test_that("a cutting line points to its yea side and is labelled", {
  votes <- planted_votes()
  two <- zelk(votes, dims = 2, seed = 8)
  kept <- two$legislators$kept
  chosen <- which(two$rollcalls$kept)[1:8]
  lines <- zelk_cutting_lines(two, chosen)
  x <- two$legislators$coord1[kept]
  y <- two$legislators$coord2[kept]
  for (k in seq_along(chosen)) {
    # The legislators on the side the arrow points to vote yea more than the others.
    towards <- (x - lines$x[k]) * lines$yea_x[k] + (y - lines$y[k]) * lines$yea_y[k] > 0
    cast <- votes[kept, chosen[k]]
    expect_gt(mean(cast[towards] == 1), mean(cast[!towards] == 1))
  }
  built <- ggplot2::ggplot_build(plot(two, cutlines = chosen[1:2]))
  labels <- unlist(lapply(built$data, function(d) if ("label" %in% names(d)) d$label))
  expect_true(all(c(two$rollcalls$id[chosen[1:2]], "yea") %in% labels))

  # One dimension: the cutpoints drawn among the ranks, labelled with the yea side.
  one <- zelk(votes, dims = 1, seed = 8)
  built <- ggplot2::ggplot_build(plot(one, cutlines = c("V01", "V02")))
  expect_true(any(vapply(built$data, function(d) "xintercept" %in% names(d), TRUE)))
  labels <- unlist(lapply(built$data, function(d) if ("label" %in% names(d)) d$label))
  expect_setequal(labels, c("V01 yea", "V02 yea"))
})

test_that("plot refuses what it cannot draw, in the call's words", {
  votes <- planted_votes()
  two <- zelk(votes, dims = 2, seed = 8)
  one <- zelk(votes, dims = 1, seed = 8)
  expect_error(plot(two, colur = "party"), "plot\\(\\): unknown argument 'colur'")
  expect_error(plot(two, colour = "partty"), "colour = 'partty' is not a column of x\\$legislators")
  expect_error(plot(two, dims = c(1, 3)),
               "dims = c\\(1, 3\\): x has 2 dimensions; give two different ones of 1 to 2")
  expect_error(plot(one, dims = 2), "x has 1 dimension; give one of 1 to 1")
  expect_error(plot(two, type = "rank", cutlines = 1), "cutlines are drawn on the map")
  expect_error(plot(two, type = "map"), "type must be \"points\" or \"rank\"")
  expect_error(plot(two, cutlines = "nothing"), "'nothing' is not an id of x\\$rollcalls")
  dropped <- which(!two$rollcalls$kept)
  if (length(dropped) > 0L) {
    expect_error(plot(two, cutlines = dropped[1]), "was dropped by screening")
  }
  # color is ggplot2's other spelling of colour.
  two$legislators$side <- ifelse(grepl("left", two$legislators$id), "L", "R")
  expect_s3_class(plot(two, color = "side"), "ggplot")
})

test_that("the usual party colours where the names are common, a colour-blind palette else", {
  votes <- planted_votes()
  fit <- zelk(votes, dims = 2, seed = 8)
  colours_of <- function(parties) {
    fit$legislators$party <- parties
    built <- ggplot2::ggplot_build(plot(fit))$data[[2]]
    kept <- fit$legislators$party[fit$legislators$kept]
    tapply(built$colour, kept, unique)
  }
  left <- grepl("left", fit$legislators$id)
  us <- colours_of(ifelse(left, "Democrat", "Republican"))
  expect_equal(us[["Democrat"]], "#2166ac")
  expect_equal(us[["Republican"]], "#b2182b")
  initials <- colours_of(ifelse(left, "D", "R"))
  expect_equal(as.vector(initials[c("D", "R")]), c("#2166ac", "#b2182b"))
  other <- colours_of(ifelse(left, "Labour", "Conservative"))
  expect_true(all(other %in% c("#E69F00", "#56B4E9", "#009E73", "#F0E442", "#0072B2",
                               "#D55E00", "#CC79A7", "#000000")))
})
