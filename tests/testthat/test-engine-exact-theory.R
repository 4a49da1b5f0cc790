# The exact branch-length rule against the coalescent's known answers. In
# this time unit a pair of lineages in one deme coalesces at rate 2 and a
# branch of length t carries Poisson(theta t) mutations. Every check compares
# a mean over independent loci with its expectation, within five standard
# errors estimated from the loci themselves.

# Per-locus statistics of one data set of `nloci` loci.
theory_loci <- function(model, npop, sizes, nloci, theta, migration = 0) {
  sizes <- matrix(sizes, ncol = 1L)[, rep(1L, nloci), drop = FALSE]
  settings <- Tarnwick:::engine_settings(Tarnwick:::model_codes[[model]], 10L, npop, sizes,
                                         "exact", loci = TRUE)
  Tarnwick:::simulate_chunk(data.frame(mutation = theta, migration = migration),
                            settings)$loci
}

expect_mean_near <- function(values, expected, label) {
  standard_error <- stats::sd(values) / sqrt(length(values))
  expect_lt(abs(mean(values) - expected), 5 * standard_error + 1e-12, label = label)
}

test_that("two genes of one deme differ with probability theta / (1 + theta)", {
  native_seed(501)
  for (theta in c(0.5, 1, 2, 10)) {
    loci <- theory_loci("iam", 1L, 2L, 20000L, theta)
    # For two genes the gene diversity is 1 when they differ, else 0.
    expect_mean_near(loci$tot_het, theta / (1 + theta), sprintf("theta %g", theta))
  }
})

test_that("the mean number of alleles of n genes is Ewens' sum of theta / (theta + i)", {
  native_seed(502)
  for (case in list(c(n = 5, theta = 1), c(n = 20, theta = 2.5), c(n = 40, theta = 0.4))) {
    loci <- theory_loci("iam", 1L, case[["n"]], 5000L, case[["theta"]])
    expected <- sum(case[["theta"]] / (case[["theta"]] + 0:(case[["n"]] - 1)))
    expect_mean_near(loci$tot_nb_all, expected, sprintf("n %g, theta %g", case[["n"]],
                                                        case[["theta"]]))
  }
})

test_that("the stepwise model's mean squared difference of two genes is theta", {
  native_seed(503)
  for (theta in c(0.5, 3)) {
    loci <- theory_loci("smm", 1L, 2L, 20000L, theta)
    # With two genes the variance of allele size is half their squared difference.
    expect_mean_near(2 * loci$tot_var_sze, theta, sprintf("theta %g", theta))
  }
})

test_that("pairwise coalescence times are npop/2 within and npop/2 + (npop-1)/(2M) between demes", {
  native_seed(504)
  theta <- 0.5
  for (case in list(c(npop = 4, migration = 1), c(npop = 10, migration = 4))) {
    npop <- case[["npop"]]
    migration <- case[["migration"]]
    # Under the stepwise model E[(x1 - x2)^2] = theta * E[total branch length]
    # = 2 theta E[T], so the squared difference over 2 theta estimates E[T].
    within <- theory_loci("smm", npop, c(2L, 0L), 20000L, theta, migration)
    expect_mean_near(2 * within$tot_var_sze / (2 * theta), npop / 2,
                     sprintf("within, npop %g, M %g", npop, migration))
    between <- theory_loci("smm", npop, c(1L, 1L), 20000L, theta, migration)
    expect_mean_near(2 * between$tot_var_sze / (2 * theta),
                     npop / 2 + (npop - 1) / (2 * migration),
                     sprintf("between, npop %g, M %g", npop, migration))
  }
})

test_that("the K-allele model uses the K states it is given", {
  native_seed(505)
  for (k in c(2L, 3L, 25L)) {
    result <- simulate_island_model(data.frame(mutation = 20, migration = 1), "kam", 3, 3, 6,
                                    40, k_alleles = k, genotypes = TRUE)
    alleles <- attr(result, "genotypes")$allele
    expect_true(all(alleles >= 0L & alleles < k), label = sprintf("K = %d", k))
    expect_identical(length(unique(alleles)), k, label = sprintf("K = %d", k))
  }
})
