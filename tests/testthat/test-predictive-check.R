# Predictive checks. Thresholds: with n simulations the two-sided tail
# probability takes values k / (n + 1), the smallest being 2 / (n + 1), and
# Holm's adjustment over nine statistics multiplies the smallest by 9: at
# n = 400 an observed value beyond every simulated one gives 0.045, just
# under the default alpha = 0.05. Under the model the adjustment keeps the
# chance of any flag among the nine at most alpha (less for a posterior
# check, whose tail probabilities gather towards 1/2); the seeds are fixed.

check_design <- list(npop = 10, nsampled = 5, sample_size = 10, nloci = 10)

test_that("on data simulated under the model, neither check flags a statistic", {
  skip_if_not_installed("abc")
  scenario <- c(list(model = "smm", mutation = c(0.1, 5), migration = c(0.5, 10),
                     distribution = "log-uniform"), check_design)
  set.seed(91)
  observed <- do.call(simulate_island_model, c(
    list(prior = data.frame(mutation = 1, migration = 2), progress = FALSE),
    scenario_simulation_settings(scenario)))
  table <- simulate_scenarios(list(smm = scenario), 2000, progress = FALSE)
  input <- suppressMessages(abc_input(table, observed, scale = "log10"))
  fit <- abc::abc(input$target, input$param, input$sumstat, tol = 0.05, method = "rejection")
  posterior <- posterior_summary(fit, input)

  check <- predictive_check(posterior, nsim = 400, progress = FALSE)
  expect_identical(check$table$statistic, stats_names)
  expect_identical(check$table$n, rep(400L, 9))
  expect_false(any(check$table$flagged))
  expect_true(all(check$table$p_value > 0.05))
  expect_gt(check$joint$joint_p, 0.05)
  expect_identical(nrow(check$simulated), 400L)
  expect_output(print(check), "Verdict: no evidence against the model at alpha = 0.05",
                fixed = TRUE)

  prior_check <- predictive_check(posterior, nsim = 400, from = "prior", progress = FALSE)
  expect_false(any(prior_check$table$flagged))
  # The prior is wider than the posterior: its draws spread further.
  expect_gt(stats::sd(prior_check$simulated$mutation), stats::sd(check$simulated$mutation))

  set.seed(92)
  again <- predictive_check(posterior, nsim = 50, progress = FALSE, alpha = 0.5)
  set.seed(92)
  expect_identical(predictive_check(posterior, nsim = 50, progress = FALSE, alpha = 0.5),
                   again)
})

test_that("infinite-alleles data checked against stepwise simulations flag what differs", {
  set.seed(93)
  observed <- do.call(simulate_island_model, c(
    list(prior = data.frame(mutation = 1, migration = 2), model = "iam", progress = FALSE),
    check_design))
  # A narrow prior around the true values: the posterior would be the same.
  narrow <- data.frame(mutation = runif(400, 0.9, 1.1), migration = runif(400, 1.8, 2.2))
  posterior <- posterior_summary(narrow)
  stepwise <- predictive_check(posterior, observed, c(list(model = "smm"), check_design),
                               nsim = 400, progress = FALSE)
  flagged <- stepwise$table$statistic[stepwise$table$flagged]
  # Mutations to new states give more alleles and, with the sequential labels
  # of new alleles, far larger allele-size variances than steps of one repeat.
  expect_true(all(c("tot_nb_all", "tot_var_sze", "avg_var_sze", "tot_Shannon") %in% flagged))
  expect_false("F_ST" %in% flagged)
  printed <- capture.output(print(stepwise))
  expect_true(any(grepl("Verdict: the model does not reproduce the data", printed, fixed = TRUE)))
  expect_true(any(grepl("tot_var_sze: observed .* lies above every simulated value", printed)))

  matching <- predictive_check(posterior, observed, c(list(model = "iam"), check_design),
                               nsim = 400, progress = FALSE)
  expect_false(any(matching$table$flagged))

  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  on.exit(unlink(path), add = TRUE)
  expect_silent(plot(stepwise))
  grDevices::dev.off()
})

test_that("predictive_check says what it cannot do", {
  posterior <- posterior_summary(data.frame(mutation = c(0.5, 1), migration = c(1, 2)))
  scenario <- c(list(model = "smm"), check_design)
  observed <- c(tot_nb_all = 3, F_ST = 0.2)
  expect_warning(
    predictive_check(posterior, observed, scenario, nsim = 20, progress = FALSE),
    paste0("with 20 simulations and 2 statistics no adjusted tail probability can fall below ",
           "alpha = 0.05; use nsim of at least 79"),
    fixed = TRUE
  )
  negative <- posterior_summary(data.frame(mutation = c(-0.5, 1), migration = c(1, 2)))
  set.seed(94)
  expect_error(
    predictive_check(negative, observed, scenario, nsim = 100, progress = FALSE),
    "of the parameter values drawn from the posterior are negative", fixed = TRUE
  )
  expect_error(predictive_check(posterior, nsim = 200, progress = FALSE),
               "'observed' must be given when the posterior was not made with an abc_input()",
               fixed = TRUE)
  expect_error(predictive_check(posterior, observed, nsim = 200, progress = FALSE),
               "'scenario' must be given", fixed = TRUE)
  expect_error(predictive_check(posterior, observed, scenario, from = "prior", progress = FALSE),
               "a prior check needs the prior values", fixed = TRUE)
  expect_error(predictive_check(list(), observed, scenario),
               "'posterior' must be the value of posterior_summary()", fixed = TRUE)
})

test_that("values a demographic model cannot take are refused by predictive_check(), naming them", {
  model <- demography(c(A = 1, B = 1), migration = island_migration("M"),
                      events = list(size_change("t1", "A", 0.5), merge_demes("t2", "B", "A")),
                      conditions = "t1 < t2")
  scenario <- list(model = "smm", demography = model, sample_size = 4, nloci = 2)
  observed <- c(tot_het = 0.5, F_ST = 0.1)
  good <- data.frame(mutation = c(1, 2), M = c(0.5, 1), t1 = c(0.1, 0.2), t2 = c(0.5, 0.6))
  cases <- list(
    list(values = transform(good, M = c(-0.1, -0.2)),
         message = paste0("20 of the values of 'M' (the migration rate) drawn from the posterior ",
                          "are not a finite number of at least 0")),
    list(values = transform(good, t1 = c(-0.1, 0.2)),
         message = "of the values of 't1' (the time of event 1 (size_change)) drawn from the"),
    list(values = transform(good, t2 = c(0.05, 0.1)),
         message = "parameter values drawn from the posterior break the model's condition \"t1 < t2\""),
    list(values = good[, c("mutation", "M", "t1")],
         message = "the posterior must hold the parameters 'mutation' and 'M' and 't1' and 't2'; it lacks 't2'")
  )
  for (case in cases) {
    set.seed(95)
    error <- tryCatch(
      predictive_check(posterior_summary(case$values), observed, scenario, nsim = 20,
                       progress = FALSE),
      tarnwick_error = function(e) e)
    expect_s3_class(error, "tarnwick_error")
    expect_match(conditionMessage(error), case$message, fixed = TRUE)
    # The user's call, not the simulation's through do.call(), nor a prior
    # the user never gave.
    expect_identical(conditionCall(error)[[1]], quote(predictive_check))
    expect_no_match(conditionMessage(error), "of 'prior'", fixed = TRUE)
  }
  # An error of the simulation itself is this call's too.
  old <- options(tarnwick.max_events = 10)
  on.exit(options(old), add = TRUE)
  set.seed(95)
  error <- tryCatch(suppressWarnings(
    predictive_check(posterior_summary(good), observed, scenario, nsim = 20, progress = FALSE)),
    tarnwick_error = function(e) e)
  expect_match(conditionMessage(error), "tarnwick.max_events", fixed = TRUE)
  expect_identical(conditionCall(error)[[1]], quote(predictive_check))
})

test_that("tail probabilities, their error and the Holm adjustment match a hand computation", {
  # The values 1 to 19 simulated for each statistic (n + 1 = 20); d has its
  # tenth value NaN, left out (n = 18). Ties count on both sides.
  #   a: observed 10: 10 values <= and 10 >=: p_lower = p_upper = 11/20, two-sided 1
  #   b: observed 20, above all: p_lower 20/20, p_upper 1/20, two-sided 2/20
  #   c: observed 2.5: 2 values below: p_lower 3/20, p_upper 18/20, two-sided 6/20
  #   d: observed 17.5: 2 values above, 16 below: p_lower 17/19, p_upper 3/19, two-sided 6/19
  # Holm over four, smallest first: b 4 x 0.1 = 0.4; c 3 x 0.3 = 0.9; d 2 x 6/19 =
  # 0.63, raised to 0.9 to keep the order; a 1.
  simulated <- data.frame(a = 1:19, b = 1:19, c = 1:19, d = replace(as.double(1:19), 10, NaN))
  observed <- c(a = 10, b = 20, c = 2.5, d = 17.5)
  table <- predictive_table(simulated, observed, c("a", "b", "c", "d"))
  expect_identical(table$n, c(19L, 19L, 19L, 18L))
  expect_equal(table$p_lower, c(11 / 20, 20 / 20, 3 / 20, 17 / 19))
  expect_equal(table$p_upper, c(11 / 20, 1 / 20, 18 / 20, 3 / 19))
  expect_equal(table$p_value, c(1, 2 / 20, 6 / 20, 6 / 19))
  expect_equal(table$p_adjusted, c(1, 0.4, 0.9, 0.9))
  expect_equal(table$p_mc_error,
               c(2 * sqrt(11 / 20 * 9 / 20 / 19), 2 * sqrt(1 / 20 * 19 / 20 / 19), 2 * sqrt(3 / 20 * 17 / 20 / 19),
                 2 * sqrt(3 / 19 * 16 / 19 / 18)))
})

test_that("the joint check ranks the observed row's Mahalanobis distance among the simulated rows", {
  set.seed(95)
  simulated <- data.frame(x = rnorm(200), y = rnorm(200), constant = 1)
  simulated$z <- simulated$x + simulated$y  # a function of the others
  simulated$y[5] <- NaN
  observed <- c(x = 2, y = -2, z = 0, constant = 1)
  joint <- predictive_joint(simulated, observed, c("x", "y", "z", "constant"))
  expect_identical(joint$statistics, c("x", "y", "z"))
  # The reference: stats::mahalanobis on x and y alone, z adding no direction,
  # in the mean and covariance of the simulated and observed rows together.
  kept <- simulated[-5, c("x", "y")]
  all_rows <- rbind(kept, observed[c("x", "y")])
  distances <- stats::mahalanobis(kept, colMeans(all_rows), stats::cov(all_rows))
  reference <- stats::mahalanobis(observed[c("x", "y")], colMeans(all_rows),
                                  stats::cov(all_rows))
  expect_equal(joint$distance, reference)
  expect_identical(joint$n, 199L)
  expect_equal(joint$joint_p, (1 + sum(distances >= reference)) / 200)
  expect_equal(joint$mc_error, sqrt(joint$joint_p * (1 - joint$joint_p) / 199))
})

test_that("the verdict is said in words, and unstable when a figure is within two errors of alpha", {
  verdict <- function(p_value, p_adjusted, joint_p, alpha = 0.05, n = 1000) {
    tail <- p_value / 2
    table <- data.frame(statistic = c("s1", "s2"), n = n, p_lower = tail, p_upper = 1 - tail,
                        p_value = p_value, p_mc_error = 2 * sqrt(tail * (1 - tail) / n),
                        p_adjusted = p_adjusted)
    table$flagged <- table$p_adjusted <= alpha
    predictive_verdict(list(table = table, alpha = alpha, nsim = n,
                            joint = list(joint_p = joint_p, statistics = c("s1", "s2"),
                                         mc_error = sqrt(joint_p * (1 - joint_p) / n))))
  }
  expect_identical(verdict(c(0.4, 0.9), c(0.8, 0.9), 0.5), c(
    paste0("Verdict: no evidence against the model at alpha = 0.05: no Holm-adjusted tail ",
           "probability at or below it (smallest: s1, p_value 0.4, p_adjusted 0.8); joint check ",
           "of 2 statistics: joint_p = 0.5."),
    "Monte Carlo standard error of a tail probability near alpha with 1000 simulations: 0.00987."
  ))
  flagged <- verdict(c(0.002, 0.9), c(0.004, 0.9), 0.001)
  expect_identical(flagged[1], paste0(
    "Verdict: the model does not reproduce the data: 1 of 2 statistics flagged (Holm-adjusted ",
    "tail probability <= 0.05): s1 (p_value 0.002, p_adjusted 0.004); joint check of 2 ",
    "statistics: joint_p = 0.001."))
  expect_length(flagged, 2L)
  expect_match(verdict(c(0.4, 0.9), c(0.8, 0.9), 0.01)[1],
               "each statistic is reproduced .* but not all of them together: joint check")
  # Adjusted 0.048 (raw 0.024 times 2): two errors are about 2 x 2 x 0.0048.
  expect_identical(verdict(c(0.024, 0.9), c(0.048, 0.9), 0.5)[3], paste0(
    "Unstable: s1 within two Monte Carlo errors of alpha, so another set of simulations may ",
    "turn the verdict; rerun with a larger nsim before reporting it."))
  expect_match(verdict(c(0.4, 0.9), c(0.8, 0.9), 0.053)[3], "^Unstable: joint_p within")
})

test_that("a shape drawn by the scenario but not estimated is drawn from its prior", {
  set.seed(96)
  scenario <- c(list(model = "smm", mutation = c(0.5, 2), migration = c(1, 4),
                     rate_shape = c(1, 5)), check_design)
  table <- simulate_scenarios(list(smm = scenario), 60, progress = FALSE)
  input <- suppressMessages(abc_input(table, table[1, ], parameters = c("mutation", "migration")))
  posterior <- posterior_summary(input$param[1:20, ], input)
  check <- predictive_check(posterior, nsim = 50, alpha = 0.5, progress = FALSE)
  expect_identical(check$drawn_from_prior, "rate_shape")
  expect_true(all(check$simulated$rate_shape >= 1 & check$simulated$rate_shape <= 5))
  expect_output(print(check), "(rate_shape, not in the posterior, drawn from the scenario's prior)",
                fixed = TRUE)
  expect_false("rate_shape" %in% check$table$statistic)
})

test_that("posteriors of the same data that disagree beyond their intervals are warned about", {
  set.seed(97)
  observed <- do.call(simulate_island_model, c(
    list(prior = data.frame(mutation = 1, migration = 2), model = "smm", progress = FALSE),
    check_design))
  near <- posterior_summary(data.frame(mutation = runif(200, 0.9, 1.1),
                                       migration = runif(200, 1.8, 2.2)))
  far <- posterior_summary(data.frame(mutation = runif(200, 1.5, 2),
                                      migration = runif(200, 1.9, 2.3)))
  scenario <- c(list(model = "smm"), check_design)
  expect_warning(
    check <- predictive_check(near, observed, scenario, nsim = 50, alpha = 0.5,
                              progress = FALSE, compare = far),
    "the posteriors disagree beyond their intervals on mutation (sample #1 0.99 (0.91-1.1) against sample #2 1.7",
    fixed = TRUE
  )
  expect_identical(check$agreement$disagree, c(TRUE, FALSE))
  expect_output(print(check), "The posteriors disagree beyond their intervals on mutation.",
                fixed = TRUE)
  expect_no_warning(predictive_check(near, observed, scenario, nsim = 50, alpha = 0.5,
                                     progress = FALSE, compare = list(near)))
  expect_error(predictive_check(near, observed, scenario, compare = list(1)),
               "'compare' must be NULL, a posterior_summary() or a list", fixed = TRUE)
})

test_that("the check's plot draws the simulated histogram and the observed value of each statistic", {
  set.seed(98)
  posterior <- posterior_summary(data.frame(mutation = c(0.5, 1), migration = c(1, 2)))
  check <- predictive_check(posterior, c(tot_nb_all = 3, F_ST = 0.2),
                            c(list(model = "smm"), check_design), nsim = 60, alpha = 0.5,
                            progress = FALSE)
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  on.exit(unlink(path), add = TRUE)
  drawn <- plot(check)
  grDevices::dev.off()
  expect_named(drawn, c("tot_nb_all", "F_ST"))
  expect_identical(sum(drawn$F_ST$histogram$counts), sum(is.finite(check$simulated$F_ST)))
  expect_identical(drawn$tot_nb_all$observed, 3)
  expect_identical(drawn$F_ST$p_adjusted, check$table$p_adjusted[2])
})

test_that("under the model joint_p is calibrated: P(joint_p <= 0.1) = 0.1", {
  # The observed row and 99 simulated rows drawn alike (three correlated
  # statistics, one of them skewed): exchangeable rows, so the observed
  # row's rank is uniform and, joint_p being a multiple of 1/100,
  # P(joint_p <= 0.1) = 10/100 = 0.1 exactly. Over 20,000 replicates the
  # share has standard error sqrt(0.1 x 0.9 / 20000) = 0.0021; a 10% error
  # (0.01) is 4.7 of them and the tolerance is 3. A mean and covariance
  # taken from the simulated rows alone gives about 0.11 here, 4.5 standard
  # errors too many flags.
  set.seed(99)
  replicates <- 20000L
  n <- 99L
  root <- chol(matrix(c(1, 0.6, 0.3, 0.6, 1, 0.2, 0.3, 0.2, 1), 3))
  joint_p <- vapply(seq_len(replicates), function(r) {
    x <- matrix(stats::rnorm(3 * (n + 1)), n + 1) %*% root
    x[, 3] <- exp(x[, 3])
    simulated <- data.frame(a = x[-1, 1], b = x[-1, 2], c = x[-1, 3])
    predictive_joint(simulated, c(a = x[1, 1], b = x[1, 2], c = x[1, 3]),
                     c("a", "b", "c"))$joint_p
  }, numeric(1))
  standard_error <- sqrt(0.1 * 0.9 / replicates)
  expect_lt(abs(mean(joint_p <= 0.1 + 1e-9) - 0.1), 3 * standard_error)
})

test_that("a posterior from a table of simulate_island_model() is checked with that table's settings", {
  set.seed(100)
  table <- simulate_island_model(60, "kam", npop = 6, nsampled = 3, sample_size = c(4, 6, 8),
                                 nloci = 5, k_alleles = 4, branch_length = "truncated",
                                 mutation = c(0.5, 2), migration = c(1, 3), progress = FALSE)
  input <- suppressMessages(abc_input(table[-1, ], table[1, ]))
  check <- predictive_check(posterior_summary(input$param[1:20, ], input), nsim = 30,
                            alpha = 0.9, progress = FALSE)
  recorded <- attr(check$simulated, "scenarios")$kam
  expect_identical(recorded[c("model", "npop", "nsampled", "sample_size", "nloci", "k_alleles",
                              "branch_length")],
                   attr(table, "scenarios")$kam[c("model", "npop", "nsampled", "sample_size",
                                                  "nloci", "k_alleles", "branch_length")])
  expect_true(all(check$simulated$mutation %in% table$mutation[2:21]))
})
