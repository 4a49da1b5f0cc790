# The exact branch-length rule against the coalescent's known answers. In
# this time unit a pair of lineages in one deme coalesces at rate 2 and a
# branch of length t carries Poisson(theta t) mutations. Every check compares
# a mean over independent loci with its expectation (helper-theory.R: within
# 4 standard errors estimated from the loci, on samples where a 10% error is
# at least 7 of them; the standard errors quoted below are those of the
# fixed seeds, and another seed changes them by a few percent).

test_that("two genes of one deme differ with probability theta / (1 + theta)", {
  native_seed(501)
  # Both outcomes are checked, each against a 10% error: the rarer one, being
  # identical at large theta (1/11 at theta 10), needs the most loci. On
  # 80000 loci the standard error of a frequency q is sqrt(q (1 - q) / 80000),
  # which puts a 10% error at 9 (identical, theta 10) to 40 standard errors.
  for (theta in c(0.5, 1, 2, 10)) {
    loci <- theory_loci("iam", 1L, 2L, 80000L, theta)
    # For two genes the gene diversity is 1 when they differ, else 0.
    expect_mean_theory(loci$tot_het, theta / (1 + theta), sprintf("differ, theta %g", theta))
    expect_mean_theory(1 - loci$tot_het, 1 / (1 + theta), sprintf("identical, theta %g", theta))
  }
})

test_that("the mean number of alleles of n genes is Ewens' sum of theta / (theta + i)", {
  native_seed(502)
  # On 5000 loci a 10% error is 15 to 24 standard errors (0.013 to 0.025).
  for (case in list(c(n = 5, theta = 1), c(n = 20, theta = 2.5), c(n = 40, theta = 0.4))) {
    loci <- theory_loci("iam", 1L, case[["n"]], 5000L, case[["theta"]])
    expected <- sum(case[["theta"]] / (case[["theta"]] + 0:(case[["n"]] - 1)))
    expect_mean_theory(loci$tot_nb_all, expected, sprintf("n %g, theta %g", case[["n"]],
                                                          case[["theta"]]))
  }
})

test_that("the stepwise model's mean squared difference of two genes is theta", {
  native_seed(503)
  # On 80000 loci a 10% error is 10.7 (theta 0.5, standard error 0.0047) and
  # 11.9 standard errors (theta 3, 0.025).
  for (theta in c(0.5, 3)) {
    loci <- theory_loci("smm", 1L, 2L, 80000L, theta)
    # With two genes the variance of allele size is half their squared difference.
    expect_mean_theory(2 * loci$tot_var_sze, theta, sprintf("theta %g", theta))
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
    # On 80000 loci a 10% error is 9.7 to 12.9 standard errors (0.021 of 2
    # within four demes, 0.050 of 6.1 between ten).
    within <- theory_loci("smm", npop, c(2L, 0L), 80000L, theta, migration)
    expect_mean_theory(2 * within$tot_var_sze / (2 * theta), npop / 2,
                     sprintf("within, npop %g, M %g", npop, migration))
    between <- theory_loci("smm", npop, c(1L, 1L), 80000L, theta, migration)
    expect_mean_theory(2 * between$tot_var_sze / (2 * theta),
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

test_that("infinite-alleles diversity within a deme and in the pool follows the two-lineage chain", {
  # Two genes of one deme coalesce at rate 2 and leave it at rate 2M; two of
  # different demes meet at rate b = 2M / (d - 1). With F_S and F_D the
  # Laplace transforms of their coalescence times at s = 2 theta (no
  # mutation on either branch), F_S = (2 + 2M F_D) / (2 + 2M + s) and
  # F_D = b F_S / (b + s), and two genes differ with probability 1 - F.
  two_lineages <- function(theta, migration, npop) {
    s <- 2 * theta
    b <- 2 * migration / (npop - 1)
    same <- 2 / (2 + 2 * migration + s - 2 * migration * b / (b + s))
    c(within = 1 - same, between = 1 - b * same / (b + s))
  }
  # On 8000 loci a 10% error is 20 to 30 standard errors (0.003 of 0.54
  # within five demes, 0.002 of 0.75 in the pool of three).
  cases <- list(c(theta = 0.5, migration = 1, npop = 5, nsampled = 3, genes = 4),
                c(theta = 1, migration = 4, npop = 3, nsampled = 2, genes = 10))
  set.seed(505)
  for (case in cases) {
    loci <- simulate_island_model(data.frame(mutation = rep(case[["theta"]], 8000),
                                             migration = case[["migration"]]),
                                  "iam", npop = case[["npop"]], nsampled = case[["nsampled"]],
                                  sample_size = case[["genes"]], nloci = 1, progress = FALSE)
    h <- two_lineages(case[["theta"]], case[["migration"]], case[["npop"]])
    # The pooled diversity counts every pair of distinct genes once: pairs
    # of one deme differ as two genes of a deme, the others as two of
    # different demes.
    genes <- case[["nsampled"]] * case[["genes"]]
    within_pairs <- case[["nsampled"]] * case[["genes"]] * (case[["genes"]] - 1)
    pooled <- (within_pairs * h[["within"]] +
                 (genes * (genes - 1) - within_pairs) * h[["between"]]) / (genes * (genes - 1))
    label <- sprintf("theta %g, M %g, %g demes", case[["theta"]], case[["migration"]],
                     case[["npop"]])
    expect_mean_theory(loci$avg_het, h[["within"]], paste(label, "within"))
    expect_mean_theory(loci$tot_het, pooled, paste(label, "pooled"))
  }
})
