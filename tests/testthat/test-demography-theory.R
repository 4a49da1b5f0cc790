# Demographic models against the two-lineage chain. For two genes the chain
# of their two demes is small enough to solve here: in deme i of size s a
# pair coalesces at rate 2 / s, lineage moves i -> k at rate M[i, k], and
# under the infinite-alleles model every mutation (rate theta per lineage)
# ends identity, so the probability F that the genes are identical solves
#   (c_ij + 2 theta + M_i + M_j) F(i, j) = c_ij + sum_k M[i, k] F(k, j) + sum_k M[j, k] F(i, k)
# and their mean coalescence time T the same system without theta and with 1
# in place of c_ij. Events between epochs are handled by hand below, from the
# chance of reaching the event time without a coalescence or a mutation.
#
# Each locus has two genes; its gene diversity is 1 when they differ, 0 when
# identical, so the mean over loci estimates 1 - F with standard error
# sqrt(F (1 - F) / loci) (helper-theory.R: within 4 of them, and a 10% error
# at least 7 of them). With 40000 loci and F between 0.1 and 0.7 the standard
# error is 0.0015 to 0.0025.

chain_states <- function(n) {
  states <- which(upper.tri(diag(n), diag = TRUE), arr.ind = TRUE)
  states[order(states[, 1], states[, 2]), , drop = FALSE]
}

# F (identity, theta given) or T (theta NULL) for every pair of demes.
two_lineage_chain <- function(rates, sizes, theta = NULL) {
  n <- length(sizes)
  diag(rates) <- 0
  states <- chain_states(n)
  index <- matrix(0L, n, n)
  for (s in seq_len(nrow(states))) {
    index[states[s, 1], states[s, 2]] <- s
    index[states[s, 2], states[s, 1]] <- s
  }
  a <- matrix(0, nrow(states), nrow(states))
  b <- numeric(nrow(states))
  for (s in seq_len(nrow(states))) {
    i <- states[s, 1]
    j <- states[s, 2]
    coalescence <- if (i == j) 2 / sizes[i] else 0
    a[s, s] <- coalescence + sum(rates[i, ]) + sum(rates[j, ]) +
      (if (is.null(theta)) 0 else 2 * theta)
    for (k in seq_len(n)) {
      a[s, index[k, j]] <- a[s, index[k, j]] - rates[i, k]
      a[s, index[i, k]] <- a[s, index[i, k]] - rates[j, k]
    }
    b[s] <- if (is.null(theta)) 1 else coalescence
  }
  value <- solve(a, b)
  matrix(value[index], n, n)
}

island_rates <- function(n, m) {
  rates <- matrix(m / (n - 1), n, n)
  diag(rates) <- 0
  rates
}

# Neighbours of a ring and of a torus filled row after row, each taking an
# equal share of M.
ring_rates <- function(n, m) {
  rates <- matrix(0, n, n)
  for (i in seq_len(n)) {
    rates[i, i %% n + 1] <- rates[i, i %% n + 1] + m / 2
    rates[i, (i - 2) %% n + 1] <- rates[i, (i - 2) %% n + 1] + m / 2
  }
  rates
}

torus_rates <- function(rows, cols, m) {
  n <- rows * cols
  rates <- matrix(0, n, n)
  id <- function(r, c) (r %% rows) * cols + (c %% cols) + 1
  for (r in 0:(rows - 1)) for (c in 0:(cols - 1)) {
    for (step in list(c(-1, 0), c(1, 0), c(0, -1), c(0, 1))) {
      to <- id(r + step[1], c + step[2])
      rates[id(r, c), to] <- rates[id(r, c), to] + m / 4
    }
  }
  rates
}

# The per-locus statistics of `nloci` loci with the sample `sizes` (by
# sampled deme, in the model's order) under `model`, one row of parameters.
demography_loci <- function(model, sizes, nloci, theta, parameters = list(),
                            mutation_model = "iam") {
  sizes <- matrix(as.integer(sizes), ncol = 1L)[, rep(1L, nloci), drop = FALSE]
  settings <- Tarnwick:::engine_settings(Tarnwick:::model_codes[[mutation_model]], 10L,
                                         length(model$demes), sizes, "exact", loci = TRUE)
  settings$demography <- model
  prior <- data.frame(c(list(mutation = theta), parameters))
  Tarnwick:::simulate_chunk(prior, settings)$loci
}

expect_identity <- function(loci, expected, label) {
  expect_mean_theory(1 - loci$tot_het, expected, label)
}

test_that("identity of two genes in an island, a ring and a torus solves the two-lineage chain", {
  native_seed(2501)
  # A small theta keeps distant demes' identity common enough to check.
  theta <- 0.2
  cases <- list(
    list(label = "island of 5, M 1", rates = island_rates(5, 1),
         migration = island_migration(1), pairs = list(c(1, 1), c(1, 3))),
    list(label = "ring of 6, M 2", rates = ring_rates(6, 2),
         migration = stepping_stone(2, "ring"), pairs = list(c(1, 1), c(1, 2), c(1, 4))),
    list(label = "line of 4, M 2", rates = {
      r <- matrix(0, 4, 4)
      r[1, 2] <- 2
      r[4, 3] <- 2
      r[2, c(1, 3)] <- 1
      r[3, c(2, 4)] <- 1
      r
    }, migration = stepping_stone(2, "line"), pairs = list(c(1, 4), c(2, 2))),
    list(label = "3 x 4 torus, M 1", rates = torus_rates(3, 4, 1),
         migration = stepping_stone(1, c(3, 4)), pairs = list(c(1, 1), c(1, 2), c(1, 6)))
  )
  for (case in cases) {
    n <- nrow(case$rates)
    demes <- paste0("d", seq_len(n))
    identity <- two_lineage_chain(case$rates, rep(1, n), theta)
    for (pair in case$pairs) {
      sampled <- unique(demes[pair])
      model <- demography(sizes = setNames(rep(1, n), demes), sampled = sampled,
                          migration = case$migration)
      sizes <- if (length(sampled) == 1L) 2L else c(1L, 1L)
      loci <- demography_loci(model, sizes, 40000L, theta)
      expect_identity(loci, identity[pair[1], pair[2]],
                      sprintf("%s, demes %d and %d", case$label, pair[1], pair[2]))
    }
  }
})

test_that("samples of many genes keep the chain's identity for every pair of them", {
  native_seed(2506)
  # Any two genes of a larger sample have the genealogy of a sample of two,
  # so the unbiased gene diversity (the share of differing pairs) has the
  # mean of 1 - F over the sample's pairs, within demes for the mean over
  # demes: a check of genealogies of many lineages, many of them moving
  # alone between demes.
  theta <- 0.2
  genes <- 4L
  cases <- list(
    list(label = "ring of 6, M 2", rates = ring_rates(6, 2),
         migration = stepping_stone(2, "ring"), sampled = c(1L, 3L, 4L)),
    list(label = "3 x 4 torus, M 1", rates = torus_rates(3, 4, 1),
         migration = stepping_stone(1, c(3, 4)), sampled = c(1L, 2L, 7L)))
  for (case in cases) {
    n <- nrow(case$rates)
    demes <- paste0("d", seq_len(n))
    identity <- two_lineage_chain(case$rates, rep(1, n), theta)
    deme_of <- rep(case$sampled, each = genes)
    pairs <- utils::combn(length(deme_of), 2)
    pooled <- mean(1 - identity[cbind(deme_of[pairs[1, ]], deme_of[pairs[2, ]])])
    model <- demography(sizes = setNames(rep(1, n), demes), sampled = demes[case$sampled],
                        migration = case$migration)
    loci <- demography_loci(model, rep(genes, length(case$sampled)), 20000L, theta)
    expect_mean_theory(loci$tot_het, pooled, paste(case$label, "pooled"))
    expect_mean_theory(loci$avg_het, 1 - identity[1, 1], paste(case$label, "within demes"))
  }
})

test_that("an asymmetric matrix of rates and demes of their own sizes follow the chain", {
  native_seed(2502)
  theta <- 0.4
  rates <- matrix(c(0, 2, 0,
                    0.5, 0, 1,
                    0, 3, 0), 3, byrow = TRUE, dimnames = list(c("A", "B", "C"),
                                                               c("A", "B", "C")))
  sizes <- c(A = 0.5, B = 2, C = 1)
  identity <- two_lineage_chain(unname(rates), unname(sizes), theta)
  for (pair in list(c("A", "A"), c("A", "C"), c("B", "B"))) {
    model <- demography(sizes = sizes, sampled = unique(pair), migration = rates)
    loci <- demography_loci(model, if (pair[1] == pair[2]) 2L else c(1L, 1L), 40000L, theta)
    expect_identity(loci, identity[match(pair[1], names(sizes)), match(pair[2], names(sizes))],
                    sprintf("matrix, demes %s and %s", pair[1], pair[2]))
  }
})

test_that("the mean coalescence time in a ring solves the chain (stepwise squared differences)", {
  native_seed(2503)
  # Two genes differ by a walk of Poisson(2 theta T) steps of +-1, so their
  # variance of allele size (half the squared difference) has mean theta T.
  # The squared difference is heavy-tailed: on 120000 loci its standard
  # error puts a 10% error at about 9 of them.
  theta <- 0.5
  times <- two_lineage_chain(ring_rates(5, 1), rep(1, 5))
  model <- demography(sizes = setNames(rep(1, 5), paste0("d", 1:5)), sampled = c("d1", "d3"),
                      migration = stepping_stone(1))
  loci <- demography_loci(model, c(1L, 1L), 120000L, theta, mutation_model = "smm")
  expect_mean_theory(loci$tot_var_sze, theta * times[1, 3], "ring of 5, demes 1 and 3")
})

# P(no coalescence and no mutation before tau) for two lineages in one deme
# at coalescence rate c, and F of a deme from then on.
survive <- function(c, theta, tau) exp(-(c + 2 * theta) * tau)
identity_one_deme <- function(c, theta) c / (c + 2 * theta)

test_that("a size change, a merge and a pulse change identity exactly at their times", {
  native_seed(2504)
  theta <- 0.5
  tau <- 0.3
  # A bottleneck back in time: size 1 until tau, then 0.2.
  model <- demography(sizes = c(A = 1), events = list(size_change("tau", "A", 0.2)))
  expected <- identity_one_deme(2, theta) * (1 - survive(2, theta, tau)) +
    survive(2, theta, tau) * identity_one_deme(2 / 0.2, theta)
  expect_identity(demography_loci(model, 2L, 40000L, theta, list(tau = tau)), expected,
                  "size 1 then 0.2 from time 0.3")
  # Two demes without migration that split at tau (B merges into A, of
  # size 0.5, going back): the genes can meet only after tau.
  model <- demography(sizes = c(A = 0.5, B = 1), events = merge_demes(tau, "B", "A"))
  expected <- exp(-2 * theta * tau) * identity_one_deme(2 / 0.5, theta)
  expect_identity(demography_loci(model, c(1L, 1L), 40000L, theta), expected,
                  "split at 0.3, ancestor of size 0.5")
  # A pulse at tau moves each lineage of A to B with probability 0.3; B
  # merges back into A at tau2.
  p <- 0.3
  tau2 <- 0.8
  model <- demography(sizes = c(A = 1, B = 1), sampled = "A",
                      events = list(admixture(tau, "A", "B", p), merge_demes(tau2, "B", "A")))
  same <- p^2 + (1 - p)^2
  gap <- tau2 - tau
  after_same <- identity_one_deme(2, theta) * (1 - survive(2, theta, gap)) +
    survive(2, theta, gap) * identity_one_deme(2, theta)
  after_apart <- exp(-2 * theta * gap) * identity_one_deme(2, theta)
  expected <- identity_one_deme(2, theta) * (1 - survive(2, theta, tau)) +
    survive(2, theta, tau) * (same * after_same + (1 - same) * after_apart)
  expect_identity(demography_loci(model, 2L, 40000L, theta), expected,
                  "pulse of 0.3 at 0.3, merge at 0.8")
})

test_that("exponential growth follows the exact change of time of the coalescence rate", {
  native_seed(2505)
  # Size e^{-g t} back in time: pairs coalesce at rate 2 e^{g t}, so
  # P(T > t) = exp(-2 (e^{g t} - 1) / g) and F = E[exp(-2 theta T)].
  theta <- 1
  for (g in c(2, -0.5)) {
    density <- function(t) 2 * exp(g * t) * exp(-2 * (exp(g * t) - 1) / g)
    # Beyond t = 10 no genealogy of positive growth survives.
    expected <- stats::integrate(function(t) density(t) * exp(-2 * theta * t), 0, 10)$value
    # Negative growth needs an end: from time 3 the size stays where it is.
    events <- list(growth(0, "A", g))
    if (g < 0) events <- c(events, list(size_change(3, "A", exp(-g * 3))))
    if (g < 0) {
      tail_rate <- 2 * exp(g * 3)
      head <- stats::integrate(function(t) density(t) * exp(-2 * theta * t), 0, 3)$value
      survive_3 <- exp(-2 * (exp(g * 3) - 1) / g) * exp(-2 * theta * 3)
      expected <- head + survive_3 * tail_rate / (tail_rate + 2 * theta)
    }
    model <- demography(sizes = c(A = 1), events = events)
    expect_identity(demography_loci(model, 2L, 40000L, theta), expected,
                    sprintf("growth at rate %g", g))
  }
})

test_that("linear growth follows the exact change of time of the coalescence rate", {
  native_seed(2506)
  # Size 1 - r t back in time until tau, then constant: pairs coalesce at
  # rate 2 / (1 - r t), so P(T > t) = (1 - r t)^(2 / r) before tau, and at
  # the constant rate 2 / (1 - r tau) after it; F = E[exp(-2 theta T)].
  # Any two genes of a sample of six follow that law too, and the later
  # coalescences of the six wait from sizes the growth has moved.
  theta <- 1
  for (case in list(c(r = 1.5, tau = 0.5), c(r = -2, tau = 1))) {
    r <- case[["r"]]
    tau <- case[["tau"]]
    end_size <- 1 - r * tau
    density <- function(t) 2 / (1 - r * t) * (1 - r * t)^(2 / r)
    head <- stats::integrate(function(t) density(t) * exp(-2 * theta * t), 0, tau)$value
    survive_tau <- (1 - r * tau)^(2 / r) * exp(-2 * theta * tau)
    tail_rate <- 2 / end_size
    expected <- head + survive_tau * tail_rate / (tail_rate + 2 * theta)
    model <- demography(sizes = c(A = 1), events = list(linear_growth(0, "A", r),
                                                        size_change(tau, "A", end_size)))
    expect_identity(demography_loci(model, 6L, 40000L, theta), expected,
                    sprintf("linear growth at rate %g until %g", r, tau))
  }
})
