# Predictive checks. Thresholds: with n simulations the two-sided tail
# probability takes values k / (n + 1), the smallest being 2 / (n + 1); at
# n = 200 an observed value beyond every simulated one gives 0.00995, just
# under the default alpha = 0.01. Under the model each statistic is flagged
# with probability at most alpha, so at most 9 x 0.01 = 9% of seeds would
# flag any of the nine statistics by chance (less for a posterior check,
# whose tail probabilities gather towards 1/2); the seeds below are fixed.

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

  check <- predictive_check(posterior, nsim = 200, progress = FALSE)
  expect_identical(check$table$statistic, stats_names)
  expect_identical(check$table$n, rep(200L, 9))
  expect_false(any(check$table$flagged))
  expect_true(all(check$table$p_value > 0.05))
  expect_identical(nrow(check$simulated), 200L)
  expect_output(print(check), "No statistic is flagged at alpha = 0.01.", fixed = TRUE)

  prior_check <- predictive_check(posterior, nsim = 200, from = "prior", progress = FALSE)
  expect_false(any(prior_check$table$flagged))
  # The prior is wider than the posterior: its draws spread further.
  expect_gt(stats::sd(prior_check$simulated$mutation), stats::sd(check$simulated$mutation))

  set.seed(92)
  again <- predictive_check(posterior, nsim = 50, progress = FALSE, alpha = 0.05)
  set.seed(92)
  expect_identical(predictive_check(posterior, nsim = 50, progress = FALSE, alpha = 0.05),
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
                               nsim = 200, progress = FALSE)
  flagged <- stepwise$table$statistic[stepwise$table$flagged]
  # Mutations to new states give more alleles and, with the sequential labels
  # of new alleles, far larger allele-size variances than steps of one repeat.
  expect_true(all(c("tot_nb_all", "tot_var_sze", "avg_var_sze", "tot_Shannon") %in% flagged))
  expect_false("F_ST" %in% flagged)
  printed <- capture.output(print(stepwise))
  expect_true(any(grepl("The model does not reproduce", printed, fixed = TRUE)))
  expect_true(any(grepl("tot_var_sze: observed .* lies above every simulated value", printed)))

  matching <- predictive_check(posterior, observed, c(list(model = "iam"), check_design),
                               nsim = 200, progress = FALSE)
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
    "with 20 simulations no tail probability can fall below alpha = 0.01; use nsim of at least 199",
    fixed = TRUE
  )
  negative <- posterior_summary(data.frame(mutation = c(-0.5, 1), migration = c(1, 2)))
  set.seed(94)
  expect_error(
    predictive_check(negative, observed, scenario, nsim = 200, progress = FALSE),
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
