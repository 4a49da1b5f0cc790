# Checks of the simulator against theory. A sample statistic passes when it
# lies within `theory_tolerance_se` standard errors of its expectation, the
# standard error estimated from the sample itself: a correct simulator fails
# one such check with probability 6e-5. Each check also requires the sample to
# be large enough that an error of 10% in the expected value is at least
# `theory_power_se` standard errors: an error that large then passes only if
# the estimate strays 3 standard errors towards the truth (probability 0.0013).
theory_tolerance_se <- 4
theory_power_se <- 7

# TARNWICK_THEORY_REPORT=1 prints each check's standard error, its distance
# and how many standard errors a 10% error is.
expect_near_theory <- function(estimate, standard_error, expected, what, label) {
  distance <- abs(estimate - expected) / standard_error
  power <- 0.1 * abs(expected) / standard_error
  if (nzchar(Sys.getenv("TARNWICK_THEORY_REPORT"))) {
    message(sprintf("%s, %s: expected %.5g, SE %.3g, off by %.2f SE, 10%% = %.1f SE",
                    label, what, expected, standard_error, distance, power))
  }
  testthat::expect(
    distance <= theory_tolerance_se,
    sprintf("%s: the %s %.6g is %.1f standard errors (of %.3g) from the expected %.6g",
            label, what, estimate, distance, standard_error, expected)
  )
  testthat::expect(
    power >= theory_power_se,
    sprintf(paste("%s: too small a sample for the %s: a 10%% error is %.1f standard errors,",
                  "not the %g that make it fail"), label, what, power, theory_power_se)
  )
  invisible(distance)
}

# The sample mean of `values` against `expected`.
expect_mean_theory <- function(values, expected, label) {
  standard_error <- stats::sd(values) / sqrt(length(values))
  expect_near_theory(mean(values), standard_error, expected, "mean", label)
}

# The sample variance against `expected`, with the standard error of a
# variance from the fourth central moment.
expect_variance_theory <- function(values, expected, label) {
  centred <- values - mean(values)
  m2 <- mean(centred^2)
  standard_error <- sqrt((mean(centred^4) - m2^2) / length(values))
  expect_near_theory(stats::var(values), standard_error, expected, "variance", label)
}

# The per-locus statistics (and genotypes, when asked) of one data set of
# `nloci` loci that all have the sample `sizes`, through the engine itself.
theory_chunk <- function(model, npop, sizes, nloci, prior, genotypes = FALSE) {
  sizes <- matrix(sizes, ncol = 1L)[, rep(1L, nloci), drop = FALSE]
  settings <- Tarnwick:::engine_settings(Tarnwick:::model_codes[[model]], 10L, npop, sizes,
                                         "exact", loci = TRUE, genotypes = genotypes)
  Tarnwick:::simulate_chunk(prior, settings)
}

theory_loci <- function(model, npop, sizes, nloci, theta, migration = 0) {
  theory_chunk(model, npop, sizes, nloci, data.frame(mutation = theta, migration = migration))$loci
}
