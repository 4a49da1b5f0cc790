# The K-allele, stepwise and generalized stepwise models and gamma rates over
# loci against their expectations in one deme and in an island of two demes,
# within demes and in the pooled sample (helper-theory.R: within 4 standard
# errors estimated from the loci, on samples where a 10% error is at least 7
# of them; TARNWICK_THEORY_REPORT=1 prints each check's standard error).
#
# Two genes of one deme have a coalescence time T whose Laplace transform
# L(s) = E[exp(-s T)] follows from the pair's two-state chain (same deme:
# coalescence at rate 2, apart at rate 2M; different demes: together again at
# rate b = 2M / (npop - 1)):
#   L_same(s) = 2 / (2 + 2M + s - 2M b / (b + s)),  L_apart(s) = b L_same(s) / (b + s),
# and E[T] is npop / 2 within a deme, npop / 2 + (npop - 1) / (2M) between.

pair_laplace <- function(s, npop, migration, start = c("same", "apart")) {
  start <- match.arg(start)
  if (npop == 1) return(2 / (2 + s))
  b <- 2 * migration / (npop - 1)
  same <- 2 / (2 + 2 * migration + s - 2 * migration * b / (b + s))
  if (start == "same") same else b * same / (b + s)
}

pair_time <- function(npop, migration, start = c("same", "apart")) {
  if (match.arg(start) == "same") npop / 2 else npop / 2 + (npop - 1) / (2 * migration)
}

# The share of the pairs of a pooled sample of `genes` per deme in `demes`
# demes that lie within one deme; the pooled gene diversity and variance are
# means over all pairs, so their expectations weigh the within- and
# between-deme ones by these shares.
within_pair_share <- function(genes, demes) {
  total <- genes * demes
  demes * genes * (genes - 1) / (total * (total - 1))
}

# Under the K-allele model a mutation moves to one of the other K - 1 states,
# so along a path of length t with mutations at rate theta the two ends are
# alike with probability 1/K + (K - 1)/K exp(-theta t K / (K - 1)); the two
# genes' path is 2T long.
kam_diversity <- function(theta, k, npop, migration, start = "same") {
  (k - 1) / k * (1 - pair_laplace(2 * theta * k / (k - 1), npop, migration, start))
}

test_that("the K-allele model's gene diversity is theory's within demes and pooled", {
  set.seed(601)
  # One deme: H = (K - 1) theta / (K - 1 + K theta), theta / (1 + theta) as K
  # grows. On 20000 loci of 10 genes a 10% error is 16 to 56 standard errors
  # (0.0010 to 0.0017).
  expect_equal(kam_diversity(1.3, 4, 1, 0), 3 * 1.3 / (3 + 4 * 1.3))
  cases <- list(c(k = 2, theta = 0.5, npop = 1, migration = 0),
                c(k = 10, theta = 2, npop = 1, migration = 0),
                c(k = 4, theta = 1, npop = 2, migration = 0.5),
                c(k = 10, theta = 0.3, npop = 2, migration = 2))
  genes <- 10L
  for (case in cases) {
    k <- case[["k"]]
    npop <- case[["npop"]]
    migration <- case[["migration"]]
    theta <- case[["theta"]]
    label <- sprintf("K %g, theta %g, npop %g, M %g", k, theta, npop, migration)
    sizes <- matrix(genes, npop, 20000L)
    settings <- Tarnwick:::engine_settings(Tarnwick:::model_codes[["kam"]], as.integer(k),
                                           npop, sizes, "exact", loci = TRUE)
    loci <- Tarnwick:::simulate_chunk(data.frame(mutation = theta, migration = migration),
                                      settings)$loci
    within <- kam_diversity(theta, k, npop, migration)
    expect_mean_theory(loci$avg_het, within, paste(label, "within"))
    if (npop > 1) {
      share <- within_pair_share(genes, npop)
      expect_mean_theory(loci$tot_het, share * within +
                           (1 - share) * kam_diversity(theta, k, npop, migration, "apart"),
                         paste(label, "pooled"))
    }
  }
})

test_that("the K-allele model under the truncated rule: two genes differ as theory says", {
  set.seed(602)
  # Each of the two branches carries Poisson(trunc(T) theta) mutations, so
  # H = (K - 1)/K (1 - sum_k P(k <= T < k + 1) exp(-2 k theta K / (K - 1))),
  # with P(T > t) the pair's survival (helper: the chain's two exponentials).
  survival <- function(t, npop, migration) {
    b <- 2 * migration / (npop - 1)
    roots <- Re(polyroot(c(2 * b, 2 + 2 * migration + b, 1)))
    c1 <- -(2 + roots[2]) / (roots[1] - roots[2])
    c2 <- (2 + roots[1]) / (roots[1] - roots[2])
    c1 * exp(roots[1] * t) + c2 * exp(roots[2] * t)
  }
  k <- 4
  theta <- 1
  steps <- 0:400
  expected <- (k - 1) / k * (1 - sum((survival(steps, 2, 0.5) - survival(steps + 1, 2, 0.5)) *
                                       exp(-2 * steps * theta * k / (k - 1))))
  # 0.2136 here against 0.4719 under the exact rule; on 100000 pairs a 10%
  # error is 16 standard errors (0.0013).
  sizes <- matrix(c(2L, 0L), 2, 100000L)
  settings <- Tarnwick:::engine_settings(Tarnwick:::model_codes[["kam"]], 4L, 2L, sizes,
                                         "truncated", loci = TRUE)
  loci <- Tarnwick:::simulate_chunk(data.frame(mutation = theta, migration = 0.5),
                                    settings)$loci
  expect_mean_theory(loci$tot_het, expected, "K 4, theta 1, npop 2, M 0.5, truncated")
})

test_that("stepwise variances of allele size are theta (1 + P) / (1 - P)^2 E[T], within and pooled", {
  set.seed(603)
  # A step of 1 + G repeats, G geometric of mean P / (1 - P), has
  # E[(1 + G)^2] = Var G + (E[1 + G])^2 = (1 + P) / (1 - P)^2; the variance of
  # allele size (divisor n - 1) is half the mean squared difference over
  # pairs, theta E[(1 + G)^2] E[T] for a pair. On 40000 loci of 10 genes per
  # deme a 10% error is 12 to 15 standard errors (heavier tails under gsm).
  cases <- list(c(p = 0, theta = 2, npop = 2, migration = 0.5),
                c(p = 0, theta = 0.5, npop = 2, migration = 3),
                c(p = 0.5, theta = 0.5, npop = 2, migration = 1))
  genes <- 10L
  for (case in cases) {
    p <- case[["p"]]
    theta <- case[["theta"]]
    npop <- case[["npop"]]
    migration <- case[["migration"]]
    model <- if (p > 0) "gsm" else "smm"
    label <- sprintf("%s, P %g, theta %g, npop %g, M %g", model, p, theta, npop, migration)
    prior <- data.frame(mutation = theta, migration = migration)
    if (p > 0) prior$gsm_p <- p
    loci <- theory_chunk(model, npop, rep(genes, npop), 40000L, prior)$loci
    step_square <- (1 + p) / (1 - p)^2
    within <- theta * step_square * pair_time(npop, migration)
    share <- within_pair_share(genes, npop)
    expect_mean_theory(loci$avg_var_sze, within, paste(label, "within"))
    expect_mean_theory(loci$tot_var_sze, share * within + (1 - share) * theta * step_square *
                         pair_time(npop, migration, "apart"), paste(label, "pooled"))
  }
})

test_that("with gamma rates the gene diversity is the gamma mean of each locus's expectation", {
  set.seed(604)
  # Under infinite alleles two genes of one deme differ with probability
  # 1 - L(2 r) at a locus of rate r, so the expectation over loci is the
  # integral of that against the gamma law of mean theta and shape a (below
  # the value at theta, as 1 - L is concave: rates that varied by data set
  # or by branch instead would give another figure). On 40000 loci a 10%
  # error is 9.6 (shape 0.05, where most loci are monomorphic) to 67 standard
  # errors.
  cases <- list(c(theta = 1, shape = 0.5, npop = 1, migration = 0),
                c(theta = 2, shape = 2, npop = 2, migration = 1),
                c(theta = 1, shape = 0.05, npop = 2, migration = 1))
  for (case in cases) {
    theta <- case[["theta"]]
    a <- case[["shape"]]
    npop <- case[["npop"]]
    migration <- case[["migration"]]
    label <- sprintf("theta %g, shape %g, npop %g", theta, a, npop)
    expected <- stats::integrate(function(r) {
      (1 - pair_laplace(2 * r, npop, migration)) * stats::dgamma(r, a, scale = theta / a)
    }, 0, Inf)$value
    prior <- data.frame(mutation = theta, migration = migration, rate_shape = a)
    loci <- theory_chunk("iam", npop, rep(10L, npop), 40000L, prior)$loci
    expect_mean_theory(loci$avg_het, expected, label)
  }
})
