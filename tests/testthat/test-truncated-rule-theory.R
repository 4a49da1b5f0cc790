# The truncated branch-length rule against its theory. Two genes of one deme
# have two branches of their coalescence time T; under the truncated rule
# each carries a Poisson number of mutations of mean trunc(T) * theta, so
# under the infinite-alleles model they differ with probability
# 1 - sum_k P(k <= T < k + 1) exp(-2 k theta), which tends to P(T >= 1) as
# theta grows. T is found from the two-state chain of the pair (same deme:
# coalescence at rate 2, a move at rate 2M; different demes: back together
# at rate 2M / (npop - 1)), by its matrix exponential.

truncated_survival <- function(t, npop, migration) {
  if (npop == 1) return(exp(-2 * t))
  rates <- matrix(c(-(2 + 2 * migration), 2 * migration,
                    2 * migration / (npop - 1), -2 * migration / (npop - 1)), 2, byrow = TRUE)
  decomposition <- eigen(rates)
  vectors <- decomposition$vectors
  sum((vectors %*% diag(exp(decomposition$values * t)) %*% solve(vectors))[1, ])
}

truncated_diversity <- function(theta, npop, migration, terms = 200L) {
  survival <- vapply(0:(terms + 1L), truncated_survival, numeric(1), npop = npop,
                     migration = migration)
  within_unit <- survival[-length(survival)] - survival[-1]
  1 - sum(within_unit * exp(-2 * theta * (0:terms)))
}

test_that("the theory of the truncated rule has its closed forms", {
  # One deme: T is exponential of rate 2.
  for (theta in c(0.5, 2, 10)) {
    expect_equal(truncated_diversity(theta, 1, 0),
                 1 - (1 - exp(-2)) / (1 - exp(-2 * (1 + theta))), tolerance = 1e-12)
  }
  expect_equal(truncated_diversity(50, 1, 0), exp(-2), tolerance = 1e-12)
  expect_equal(truncated_diversity(50, 5, 1), truncated_survival(1, 5, 1), tolerance = 1e-12)
  expect_equal(round(truncated_survival(1, 5, 1), 4), 0.4507)
  # The two exponentials of ?simulate_island_model.
  for (case in list(c(5, 1), c(2, 0.3), c(20, 4))) {
    d <- case[1]
    m <- case[2]
    b <- 2 * m / (d - 1)
    roots <- Re(polyroot(c(2 * b, 2 + 2 * m + b, 1)))
    c1 <- -(2 + roots[2]) / (roots[1] - roots[2])
    c2 <- (2 + roots[1]) / (roots[1] - roots[2])
    for (t in c(0.25, 1, 3)) {
      expect_equal(c1 * exp(roots[1] * t) + c2 * exp(roots[2] * t), truncated_survival(t, d, m),
                   tolerance = 1e-12)
    }
  }
})

test_that("the within-deme diversity under the truncated rule is its theory", {
  # 80,000 loci of two genes per case: the standard error of the mean
  # diversity q is sqrt(q (1 - q) / 80000), and a tenth of every expected value
  # is 8.9 (one deme, theta 0.5: q = 0.090) to 25 of them (helper-theory.R:
  # within 4 standard errors, a 10% error at least 7).
  loci <- 80000L
  set.seed(20261225)
  cases <- list(list(npop = 1, migration = 0, theta = 0.5),
                list(npop = 1, migration = 0, theta = 10),
                list(npop = 5, migration = 1, theta = 0.5),
                list(npop = 5, migration = 1, theta = 10))
  for (case in cases) {
    # One row: its avg_het is the mean over loci of a 0 or 1 per locus.
    row <- simulate_island_model(
      data.frame(mutation = case$theta, migration = case$migration), "iam", npop = case$npop,
      nsampled = 1, sample_size = 2, nloci = loci, branch_length = "truncated"
    )
    expected <- truncated_diversity(case$theta, case$npop, case$migration)
    standard_error <- sqrt(expected * (1 - expected) / loci)
    expect_near_theory(row$avg_het, standard_error, expected, "mean diversity",
                       sprintf("%d demes, M = %g, theta = %g", case$npop, case$migration,
                               case$theta))
  }
})
