# The NaN cases of the statistics, as ?Tarnwick lists them: for each sample,
# exactly the listed columns are NaN, in a simulated table and in the
# statistics of the same genotypes as observed data.

nan_columns <- function(row) {
  names(row)[vapply(row, function(x) is.nan(x), logical(1))]
}

test_that("exactly the documented statistics are NaN, simulated and observed alike", {
  everything <- c("avg_het", "avg_var_sze", "tot_het", "tot_var_sze", "F_ST")
  cases <- list(
    list("one gene in the whole sample", 1, 1, 1, 1, 2, everything),
    list("a deme of one gene", 4, 2, c(1, 5), 3, 2, c("avg_het", "avg_var_sze")),
    list("every deme of one gene", 4, 3, 1, 3, 2, c("avg_het", "avg_var_sze", "F_ST")),
    list("one sampled deme", 1, 1, 5, 3, 2, "F_ST"),
    list("a locus typed in one deme", 4, 2, cbind(c(5, 5), c(0, 2)), 2, 2, "F_ST"),
    list("every locus monomorphic", 4, 2, 5, 3, 0, "F_ST"),
    list("nothing to divide by zero", 4, 2, 5, 3, 2, character())
  )
  set.seed(71)
  for (case in cases) {
    npop <- case[[2]]
    prior <- data.frame(mutation = case[[6]], migration = if (npop == 1) 0 else 1)
    simulated <- simulate_island_model(prior, "smm", npop, case[[3]], case[[4]], case[[5]],
                                       genotypes = TRUE, size_stats = TRUE, progress = FALSE)
    stats <- simulated[1, setdiff(names(simulated), names(prior))]
    expect_setequal(nan_columns(stats), case[[7]])
    genes <- attr(simulated, "genotypes")
    observed <- suppressWarnings(island_stats(genes[, c("deme", "locus", "allele")],
                                              size_stats = TRUE))
    expect_setequal(nan_columns(observed), case[[7]])
  }
  # A monomorphic locus among polymorphic ones leaves F_ST as it is, but its
  # own F_ST is 0/0.
  genes <- data.frame(deme = rep(1:2, each = 4), locus = rep(c(1, 1, 2, 2), 2),
                      allele = c(10, 11, 7, 7, 10, 12, 7, 7))
  by_locus <- island_stats(genes, by_locus = TRUE)
  expect_true(is.nan(by_locus$F_ST[2]))
  expect_false(is.nan(island_stats(genes)$F_ST))
})
