# The infinite-sites engine against the coalescent's expectations, each
# within 4 standard errors estimated from the sample, on samples where an
# error of 10% is at least 7 standard errors (expect_mean_theory).

test_that("segregating sites follow Watterson and pairwise differences are theta in one deme", {
  native_seed(2701)
  # n = 10, theta 2: Var S = 11.8 and Var pi = 1.93 per locus, so on 5000 loci
  # a 10% error is 11.5 (S) and 9.9 (pi) standard errors.
  theta <- 2
  n <- 10
  table <- simulate_island_model(data.frame(mutation = rep(theta, 5000), migration = 0), "snp",
                                 npop = 1, sample_size = n, nloci = 1,
                                 snp = snp_settings(sites = "all"))
  expect_mean_theory(table$tot_S, theta * sum(1 / seq_len(n - 1)), "Watterson's S")
  expect_mean_theory(table$tot_pi, theta, "pairwise differences")
})

test_that("Tajima's D over many loci is centred on 0 in one deme", {
  native_seed(2702)
  # Each row: D over 40 loci of 10 genes at theta 1, about standard normal.
  # On 3000 rows the standard error is about 0.018: a shift of 0.1 (a tenth
  # of its spread) is 5.5 of them.
  table <- simulate_island_model(data.frame(mutation = rep(1, 3000), migration = 0), "snp",
                                 npop = 1, sample_size = 10, nloci = 40,
                                 snp = snp_settings(sites = "all"))
  d <- table$tot_tajima_D
  standard_error <- stats::sd(d) / sqrt(length(d))
  expect_lt(abs(mean(d)) / standard_error, 4)
  expect_gt(0.1 / standard_error, 5)
  expect_gt(stats::sd(d), 0.8)
  expect_lt(stats::sd(d), 1.2)
})

test_that("one site per locus is missing with the chance 1 / (1 + theta) for two genes", {
  native_seed(2703)
  # P(no site) of two genes is 1 / (1 + theta); 20000 loci give a 10% error of
  # 14 standard errors (theta 1).
  table <- simulate_island_model(data.frame(mutation = rep(1, 20000), migration = 0), "snp",
                                 npop = 1, sample_size = 2, nloci = 1)
  expect_mean_theory(table$prop_monomorphic, 1 / 2, "monomorphic, theta 1")
})

test_that("Hudson's F_ST of two demes is the island model's 1 - E[T within] / E[T between]", {
  native_seed(2704)
  # E[pi within] = theta npop and E[d_xy] = theta (npop + (npop - 1) / M);
  # F_ST = (npop - 1) / (npop M + npop - 1) as a ratio of expectations,
  # estimated by the ratio of the sums over loci, its standard error by the
  # delta method. On 12000 loci a 10% error is 8.6 standard errors.
  npop <- 5
  migration <- 2
  table <- simulate_island_model(data.frame(mutation = rep(1, 12000), migration = migration),
                                 "snp", npop = npop, sample_size = c(6, 6), nloci = 1,
                                 snp = snp_settings(sites = "all"),
                                 statistics = c("deme", "pair"))
  within <- (table$pi.1 + table$pi.2) / 2
  between <- table$dxy.1.2
  ratio <- mean(within) / mean(between)
  standard_error <- stats::sd(within - ratio * between) / (sqrt(length(within)) * mean(between))
  expect_near_theory(1 - ratio, standard_error, (npop - 1) / (npop * migration + npop - 1),
                     "Hudson's F_ST", sprintf("npop %g, M %g", npop, migration))
  expect_mean_theory(between, npop + (npop - 1) / migration, "between-deme differences")
})
