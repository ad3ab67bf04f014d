test_that("print, summary and plot work in one and two dimensions", {
  votes <- planted_votes()
  two <- zelk(votes, dims = 2, min_votes = 10, seed = 8)
  expect_output(print(two), "zelk scaling in 2 dimensions")
  expect_output(print(summary(two)), "Fit by pass")
  p <- plot(two)
  expect_s3_class(p, "ggplot")
  lines <- zelk_cutting_lines(two, c("V01", "V02"))
  expect_equal(nrow(lines), 2L)
  # Both ends of a cutting line lie on its plane and on the unit circle.
  r <- two$rollcalls[c("V01", "V02"), ]
  expect_equal(lines$x * r$normal1D + lines$y * r$normal2D, r$midpoint, tolerance = 1e-5)
  expect_equal(lines$xend^2 + lines$yend^2, c(1, 1), tolerance = 1e-5)
  expect_s3_class(plot(two, cutlines = c("V01", "V02")), "ggplot")
  expect_s3_class(plot(two, type = "rank"), "ggplot")

  one <- zelk(votes, dims = 1, min_votes = 10, seed = 8)
  expect_output(print(summary(one)), "by rank")
  expect_s3_class(plot(one), "ggplot")
  expect_error(zelk_cutting_lines(one), "two or more dimensions")
})
