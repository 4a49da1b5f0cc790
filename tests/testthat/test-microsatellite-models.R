# The mutation models of microsatellites: the generalized stepwise model,
# mutation parameters and P that vary over loci, their priors, and the
# size-range statistics, checked against the stepwise model, against theory
# (helper-theory.R: within 4 standard errors estimated from the loci, on
# samples where a 10% error is at least 7 of them; the standard errors quoted
# below are those of the fixed seeds) and between the engine and
# island_stats().

test_that("gsm with P = 0 gives the table and the random state of smm", {
  prior <- data.frame(mutation = c(0.5, 3, 1.2), migration = c(1, 4, 0.5))
  for (rate_shape in list(NULL, 2)) {
    set.seed(41)
    smm <- simulate_island_model(prior, "smm", 5, 3, c(6, 4, 8), 7, rate_shape = rate_shape,
                                 size_stats = TRUE, genotypes = TRUE)
    smm_state <- .Random.seed
    set.seed(41)
    gsm <- simulate_island_model(transform(prior, gsm_p = 0), "gsm", 5, 3, c(6, 4, 8), 7,
                                 rate_shape = rate_shape, size_stats = TRUE, genotypes = TRUE)
    label <- if (is.null(rate_shape)) "one rate" else "gamma rates"
    without_p <- gsm[names(gsm) != "gsm_p"]
    attr(without_p, "genotypes") <- attr(gsm, "genotypes")
    expect_identical(as.data.frame(without_p), as.data.frame(smm), label = label)
    expect_identical(.Random.seed, smm_state, label = label)
  }
})

test_that("gsm: the mean squared difference of two genes is theta npop (1 + P) / (1 - P)^2", {
  set.seed(42)
  theta <- 0.5
  # The squared difference is heavy-tailed (geometric steps on an exponential
  # time): on 120000 loci the standard error of its mean is 0.9% to 1.1% of
  # the mean (0.013 at P 0.3, 0.054 at P 0.6, 0.069 with four demes), so a
  # 10% error is 9.3 to 11.2 standard errors.
  cases <- list(c(npop = 1, migration = 0, p = 0.3), c(npop = 1, migration = 0, p = 0.6),
                c(npop = 4, migration = 1, p = 0.4))
  for (case in cases) {
    p <- case[["p"]]
    npop <- case[["npop"]]
    sizes <- if (npop == 1) 2L else c(2L, 0L)
    prior <- data.frame(mutation = theta, migration = case[["migration"]], gsm_p = p)
    loci <- theory_chunk("gsm", npop, sizes, 120000L, prior)$loci
    # With two genes the variance of allele size is half their squared difference.
    expect_mean_theory(2 * loci$tot_var_sze, theta * npop * (1 + p) / (1 - p)^2,
                       sprintf("npop %g, P %g", npop, p))
  }
})

test_that("loci draw gamma mutation parameters; mutation counts vary as theory says", {
  set.seed(43)
  genes <- 10L
  # The total length L of the genealogy of n genes is the sum over k = n..2
  # of k times an exponential time of rate k (k - 1), each term exponential
  # of rate k - 1: E[L] = H = sum 1/i and Var L = S = sum 1/i^2, i = 1..n-1.
  harmonic <- sum(1 / seq_len(genes - 1L))
  harmonic_squares <- sum(1 / seq_len(genes - 1L)^2)
  # Ten genes rather than two: the count's fourth moment is then small enough
  # that 150000 loci put a 10% error in its variance at 9.3 (mean 1, shape 1:
  # standard error 0.15 of 13.9) and 13.7 standard errors (mean 2, shape 4:
  # 0.16 of 21.4); two genes would need three times as many loci. The gamma
  # rates make 70% and 40% of that variance. The rates' own variance: 13 and
  # 21 standard errors; the means: 29 to 78.
  for (case in list(c(mean = 1, shape = 1), c(mean = 2, shape = 4))) {
    m <- case[["mean"]]
    a <- case[["shape"]]
    label <- sprintf("mean %g, shape %g", m, a)
    chunk <- theory_chunk("iam", 1L, genes, 150000L,
                          data.frame(mutation = m, migration = 0, rate_shape = a),
                          genotypes = TRUE)
    # The loci's own parameters: gamma, mean m and variance m^2 / a.
    expect_mean_theory(chunk$loci$locus_mutation, m, label)
    expect_variance_theory(chunk$loci$locus_mutation, m^2 / a, label)
    # Labels are issued 1, 2, ... along the genealogy, so the largest label of
    # a locus is its number of mutations N. Given L and the locus's rate r, N
    # is Poisson of mean r L, so E N = m H and
    # Var N = m H + E[r^2] E[L^2] - m^2 H^2, with E[r^2] = m^2 (1 + 1/a).
    alleles <- matrix(chunk$genotypes$allele, nrow = genes)
    counts <- alleles[cbind(max.col(t(alleles), ties.method = "first"), seq_len(ncol(alleles)))]
    expect_mean_theory(counts, m * harmonic, label)
    expect_variance_theory(counts, m * harmonic + m^2 * (1 + 1 / a) *
                             (harmonic^2 + harmonic_squares) - m^2 * harmonic^2, label)
  }
})

test_that("the loci's P follow the gamma law truncated to [0, 1)", {
  set.seed(44)
  for (case in list(c(p = 0.5, shape = 2), c(p = 0.8, shape = 10))) {
    p <- case[["p"]]
    a <- case[["shape"]]
    loci <- theory_chunk("gsm", 1L, 2L, 20000L,
                       data.frame(mutation = 0.1, migration = 0, gsm_p = p, gsm_shape = a))$loci
    expect_true(all(loci$locus_gsm_p >= 0 & loci$locus_gsm_p < 1))
    # E[X | X < 1] for X gamma of shape a and scale p / a.
    scale <- p / a
    expected <- a * scale * stats::pgamma(1, a + 1, scale = scale) /
      stats::pgamma(1, a, scale = scale)
    expect_mean_theory(loci$locus_gsm_p, expected, sprintf("P %g, shape %g", p, a))
  }
})

test_that("gsm and gamma rates are reproduced in chunks and by the seed", {
  arguments <- list(12, "gsm", 6, 3, 8, 4, mutation = c(0.2, 2), migration = c(0.5, 4),
                    gsm_p = c(0, 0.7), rate_shape = c(0.5, 5), gsm_shape = 3,
                    size_stats = TRUE)
  set.seed(45)
  whole <- do.call(simulate_island_model, arguments)
  set.seed(45)
  chunked <- do.call(simulate_island_model, c(arguments, list(chunks = 5)))
  expect_identical(chunked, whole)
  expect_named(whole, c("mutation", "migration", "gsm_p", "rate_shape", Tarnwick:::stats_names,
                        Tarnwick:::size_stats_names))
})

test_that("priors draw P and the shapes after the two parameters, uniformly", {
  set.seed(46)
  prior <- generate.prior(4, c(0.1, 2), c(1, 3), gsm_p = c(0, 0.5), gsm_shape = c(1, 9))
  set.seed(46)
  expected <- data.frame(mutation = runif(4, 0.1, 2), migration = runif(4, 1, 3),
                         gsm_p = runif(4, 0, 0.5), gsm_shape = runif(4, 1, 9))
  expect_identical(prior, expected)
  file <- tempfile()
  on.exit(unlink(file))
  generate.prior(2, c(0.1, 2), c(1, 3), gsm_p = c(0, 0.5), file = file)
  expect_length(strsplit(readLines(file)[1], " ")[[1]], 3L)
})

test_that("a scenario table holds every parameter that varied, NA where a scenario has none", {
  set.seed(47)
  table <- simulate_scenarios(list(
    smm = list(model = "smm", npop = 4, nsampled = 2, sample_size = 6, nloci = 3,
               mutation = c(0.1, 1), migration = c(1, 3)),
    gsm = list(model = "gsm", npop = 4, nsampled = 2, sample_size = 6, nloci = 3,
               mutation = c(0.1, 1), migration = c(1, 3), gsm_p = c(0.1, 0.6),
               rate_shape = c(1, 4))
  ), nsets = 3, progress = FALSE)
  expect_identical(names(table)[1:5], c("scenario", "mutation", "migration", "gsm_p",
                                        "rate_shape"))
  expect_true(all(is.na(table$gsm_p[table$scenario == "smm"])))
  expect_true(all(table$gsm_p[table$scenario == "gsm"] >= 0.1))
  # The parameters of every row are the defaults of abc_input.
  input <- abc_input(table, table[1, ])
  expect_named(input$param, c("mutation", "migration"))
  expect_false(any(c("gsm_p", "rate_shape") %in% colnames(input$sumstat)))
})

# Two loci of two demes, worked out by hand:
# locus 1: deme 1 holds 10 12 12 15 (range 5, 3 alleles), deme 2 11 11
#   (range 0, 1 allele), pooled 10 11 12 15 (range 5, 4 alleles);
# locus 2: deme 1 holds 3 3 (0, 1), deme 2 4 8 (4, 2), pooled 3 4 8 (5, 3).
micro_hand_sample <- data.frame(
  deme = c(1, 1, 1, 1, 2, 2, 1, 1, 2, 2),
  locus = c(1, 1, 1, 1, 1, 1, 2, 2, 2, 2),
  allele = c(10, 12, 12, 15, 11, 11, 3, 3, 4, 8)
)

test_that("island_stats gives the range and M ratio of a hand-made sample", {
  per_locus <- island_stats(micro_hand_sample, by_locus = TRUE, size_stats = TRUE)
  expect_equal(per_locus$tot_range, c(5, 5))
  expect_equal(per_locus$avg_range, c(2.5, 2))
  expect_equal(per_locus$tot_m_ratio, c(4 / 6, 3 / 6))
  expect_equal(per_locus$avg_m_ratio, c((3 / 6 + 1) / 2, (1 + 2 / 5) / 2))
  row <- island_stats(micro_hand_sample, size_stats = TRUE)
  expect_named(row, c(Tarnwick:::stats_names, Tarnwick:::size_stats_names))
  expect_equal(unlist(row[Tarnwick:::size_stats_names], use.names = FALSE),
               c(5, 2.25, (4 / 6 + 3 / 6) / 2, (0.75 + 0.7) / 2))
  expect_named(island_stats(micro_hand_sample), Tarnwick:::stats_names)
})

test_that("the engine's size-range statistics are island_stats' of its genotypes", {
  sizes <- cbind(c(6, 1, 4), c(2, 5, 3), c(7, 3, 1))
  set.seed(48)
  table <- simulate_island_model(4, "gsm", 6, 3, sizes, 3, mutation = c(0.5, 4),
                                 migration = c(0.5, 3), gsm_p = c(0.2, 0.7),
                                 size_stats = TRUE, genotypes = TRUE)
  genotypes <- attr(table, "genotypes")
  columns <- c(Tarnwick:::stats_names, Tarnwick:::size_stats_names)
  for (set in seq_len(nrow(table))) {
    observed <- island_stats(genotypes[genotypes$set == set, ], size_stats = TRUE)
    expect_identical(unlist(observed, use.names = FALSE),
                     unlist(table[set, columns], use.names = FALSE), label = sprintf("set %d", set))
  }
})

test_that("a gsm table with gamma rates goes through abc and a predictive check", {
  skip_if_not_installed("abc")
  scenario <- list(model = "gsm", npop = 6, nsampled = 3, sample_size = 8, nloci = 5,
                   mutation = c(0.2, 2), migration = c(0.5, 5), gsm_p = c(0.05, 0.6),
                   rate_shape = c(1, 5), gsm_shape = 3, size_stats = TRUE)
  set.seed(49)
  table <- simulate_scenarios(list(micro = scenario), 300, progress = FALSE)
  input <- suppressMessages(abc_input(table[-1, ], table[1, ]))
  expect_named(input$param, c("mutation", "migration", "gsm_p", "rate_shape"))
  expect_true(all(Tarnwick:::size_stats_names %in% colnames(input$sumstat)))
  fit <- abc::abc(input$target, input$param, input$sumstat, tol = 0.1, method = "rejection")
  posterior <- posterior_summary(fit, input)
  check <- predictive_check(posterior, nsim = 20, progress = FALSE, alpha = 0.2)
  # Each simulation ran at drawn values of all four parameters.
  expect_true(all(check$simulated$gsm_p %in% table$gsm_p))
  expect_true(all(check$simulated$rate_shape %in% table$rate_shape))
})
