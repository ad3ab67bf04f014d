test_that("the bootstrap adds standard errors and intervals to the legislators", {
  votes <- planted_votes()
  fit <- zelk(votes, dims = 2, seed = 21)
  boot <- zelk_bootstrap(fit, replicates = 6, seed = 3, threads = 2)
  l <- boot$legislators
  expect_true(all(c("bootstrap_replicates", "se1", "p025_1", "p975_1", "se2", "p025_2",
                    "p975_2") %in% names(l)))
  # The fit itself is unchanged.
  expect_identical(l[names(fit$legislators)], fit$legislators)
  kept <- l[l$kept, ]
  expect_true(all(kept$bootstrap_replicates == 6))
  expect_true(all(kept$se1 >= 0 & kept$p025_1 <= kept$p975_1))
  expect_equal(boot$bootstrap$replicates, 6L)
  expect_equal(boot$bootstrap$failed, 0L)
  expect_equal(nrow(boot$bootstrap$runs), 6L)
  # The same seed gives the same numbers on any thread count; the default seed is
  # the fit's.
  expect_identical(zelk_bootstrap(fit, replicates = 6, seed = 3, threads = 1)$legislators, l)
  expect_identical(zelk_bootstrap(fit, replicates = 6)$legislators,
                   zelk_bootstrap(fit, replicates = 6, seed = 21, threads = 3)$legislators)
  expect_output(print(boot), "bootstrap:   6 replicates \\(seed 3\\), 0 failed")

  one <- zelk_bootstrap(zelk(votes, dims = 1, seed = 21), replicates = 4, seed = 3)
  expect_true(all(c("se1", "rank_se", "rank_p025", "rank_p975") %in% names(one$legislators)))
})

test_that("the bootstrap's arguments are checked", {
  fit <- zelk(planted_votes(), dims = 1, seed = 21)
  expect_error(zelk_bootstrap(fit), "replicates must be given")
  expect_error(zelk_bootstrap(fit, replicates = 0),
               "replicates must be a whole number from 1 to 100000, not 0")
  expect_error(zelk_bootstrap(fit, replicates = 2, seed = -1), "seed must be a whole number")
  expect_error(zelk_bootstrap(list(), replicates = 2), "fit must be a result of zelk\\(\\)")
})
