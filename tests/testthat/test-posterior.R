# Weighted posterior summaries: the weighted quantile is the inverse of the
# weighted distribution function, and everything is reported on the natural
# scale of the parameters.

test_that("a hand-made weighted sample has the median, interval and mean worked out by hand", {
  # Cumulative weights 0.1, 0.3, 0.6, 1 (the values in shuffled order): the
  # median is the first value whose cumulative weight reaches 0.5, the 2.5%
  # point the smallest value, the 97.5% point the largest, and at exactly
  # 0.3 the two values that meet there are averaged.
  x <- c(40, 10, 30, 20)
  w <- c(4, 1, 3, 2)
  expect_identical(weighted_quantile(x, w, c(0.025, 0.3, 0.5, 0.6, 0.975)),
                   c(`2.5%` = 10, `30%` = 25, `50%` = 30, `60%` = 35, `97.5%` = 40))
  posterior <- posterior_summary(data.frame(theta = x), weights = w / 10)
  expect_identical(posterior$summary,
                   data.frame(parameter = "theta", mean = 30, median = 30, lower = 10,
                              upper = 40))
  expect_equal(posterior$effective_size, 100 / 30)

  # The same sample estimated on the log10 scale is reported back on the
  # natural one: quantiles map through 10^x, the mean is the mean of 10^x.
  logged <- posterior_summary(data.frame(theta = log10(x)), weights = w, scale = "log10")
  expect_equal(logged$summary[, c("median", "lower", "upper")],
               data.frame(median = 30, lower = 10, upper = 40))
  expect_equal(logged$summary$mean, 30)
  posterior_90 <- posterior_summary(data.frame(theta = x), weights = w, level = 0.5)
  expect_identical(unlist(posterior_90$summary[c("lower", "upper")]),
                   c(lower = 20, upper = 40))
})

test_that("equal weights give R's quantile of type 2, and zero weights leave values out", {
  set.seed(81)
  x <- rexp(101)
  probs <- c(0, 0.025, 0.25, 0.5, 0.9, 1)
  expect_identical(unname(weighted_quantile(x, NULL, probs)),
                   unname(stats::quantile(x, probs, type = 2)))
  expect_identical(unname(weighted_quantile(x[1:40], NULL, probs)),
                   unname(stats::quantile(x[1:40], probs, type = 2)))
  expect_identical(weighted_quantile(c(x[1:40], 1e6), c(rep(1, 40), 0), probs),
                   weighted_quantile(x[1:40], NULL, probs))
})

test_that("the summaries agree with summary() of abc for rejection and local-linear regression", {
  skip_if_not_installed("abc")
  set.seed(82)
  n <- 2000
  param <- data.frame(a = runif(n, -1, 1), b = runif(n, 0, 2))
  sumstat <- data.frame(s1 = param$a + rnorm(n, sd = 0.3), s2 = param$b * 2 + rnorm(n, sd = 0.3),
                        s3 = rnorm(n))
  target <- c(s1 = 0.2, s2 = 1.5, s3 = 0)
  for (method in c("rejection", "loclinear")) {
    fit <- suppressWarnings(abc::abc(target, param, sumstat, tol = 0.1, method = method))
    reference <- summary(fit, print = FALSE)
    posterior <- posterior_summary(fit)
    expect_identical(posterior$summary$parameter, c("a", "b"))
    expect_equal(posterior$summary$mean, unname(reference[4, ]), tolerance = 1e-12)
    # abc's rejection intervals are quantile(type = 7); medians of both types agree.
    expect_equal(posterior$summary$median, unname(reference[3, ]), tolerance = 1e-12)
    if (method == "loclinear") {
      expect_equal(posterior$summary$lower, unname(reference[2, ]), tolerance = 1e-12)
      expect_equal(posterior$summary$upper, unname(reference[6, ]), tolerance = 1e-12)
      expect_identical(posterior$weights, fit$weights)
    }
  }
  # abc's quantiles of values estimated on the log scale, mapped back. The
  # rejection sample holds an even number of values, so its median falls
  # between two of them: their midpoint on the log scale, mapped back.
  rejected <- suppressWarnings(abc::abc(target, log10(param + 2), sumstat, tol = 0.1,
                                        method = "rejection"))
  expect_identical(nrow(rejected$unadj.values) %% 2L, 0L)
  reference <- summary(rejected, print = FALSE)
  expect_equal(posterior_summary(rejected, scale = "log10")$summary$median,
               10^unname(reference[3, ]), tolerance = 1e-12)
  logged <- suppressWarnings(abc::abc(target, log10(param + 2), sumstat, tol = 0.1,
                                      method = "loclinear"))
  reference <- summary(logged, print = FALSE)
  posterior <- posterior_summary(logged, scale = "log10")
  expect_equal(posterior$summary$median, 10^unname(reference[3, ]), tolerance = 1e-12)
  expect_equal(posterior$summary$lower, 10^unname(reference[2, ]), tolerance = 1e-12)
  expect_equal(posterior$summary$mean,
               unname(colSums(10^logged$adj.values * logged$weights) / sum(logged$weights)))
})

test_that("a local-linear fit on statistics collinear over the accepted simulations is refused, naming them", {
  skip_if_not_installed("abc")
  set.seed(83)
  n <- 2000
  param <- data.frame(a = runif(n, -1, 1), b = runif(n, 0, 2))
  sumstat <- data.frame(s3 = 0, s1 = param$a + rnorm(n, sd = 0.3),
                        s2 = param$b * 2 + rnorm(n, sd = 0.3), s5 = rnorm(n))
  # s3 is a linear function of s1 (as het is of tot_pi with one SNP per locus)
  sumstat$s3 <- 2 * sumstat$s1 + 1
  target <- c(s3 = 1.4, s1 = 0.2, s2 = 1.5, s5 = 0)
  fit <- suppressWarnings(abc::abc(target, param, sumstat, tol = 0.05, method = "loclinear",
                                   hcorr = FALSE))
  # the regression done right on the same accepted rows and weights: abc's
  # adjusted values are not it
  scales <- vapply(sumstat, stats::mad, numeric(1))
  x <- sweep(as.matrix(sumstat), 2, scales, "/")[fit$region, ]
  right <- stats::lm.wfit(cbind(1, x), as.matrix(param)[fit$region, ], w = fit$weights)
  slopes <- right$coefficients[-1, ]
  slopes[is.na(slopes)] <- 0
  adjusted <- as.matrix(param)[fit$region, ] - sweep(x, 2, target / scales) %*% slopes
  expect_gt(max(abs(fit$adj.values - adjusted)), 0.1)
  collinear <- paste0(
    "abc::abc(method = \"loclinear\") cannot be trusted here: over its 100 accepted ",
    "simulations the statistics %s are linear functions of the others (constant ones ",
    "included), and abc then pairs the regression coefficients with the wrong statistics. ",
    "Leave them out (abc_input(statistics = )), raise the tolerance, or summarise the ",
    "accepted values with adjusted = FALSE")
  expect_error(posterior_summary(fit), sprintf(collinear, "s1"), fixed = TRUE,
               class = "tarnwick_error")
  # a statistic constant over the accepted simulations, though not over the
  # table (as tot_S where monomorphic loci are rare)
  sumstat$s3 <- ifelse(sumstat$s1 > 1.2, 0.98, 1)
  target[["s3"]] <- 1
  fit <- suppressWarnings(abc::abc(target, param, sumstat, tol = 0.05, method = "loclinear"))
  expect_error(posterior_summary(fit), sprintf(collinear, "s3"), fixed = TRUE,
               class = "tarnwick_error")
  # the accepted values can still be summarised, and without s3 the fit is used
  expect_identical(posterior_summary(fit, adjusted = FALSE)$method, "rejection")
  kept <- suppressWarnings(abc::abc(target[-1], param, sumstat[-1], tol = 0.05,
                                    method = "loclinear"))
  expect_identical(posterior_summary(kept)$method, "loclinear")
})

test_that("the posterior prints on the natural scale and plots prior against posterior", {
  input <- suppressMessages(abc_input(
    data.frame(mutation = c(0.1, 0.5, 1, 2), migration = c(1, 2, 4, 8),
               tot_nb_all = c(1, 2, 3, 4), F_ST = c(0.4, 0.3, 0.2, 0.25)),
    c(tot_nb_all = 2, F_ST = 0.3), scale = "log10"
  ))
  posterior <- posterior_summary(input$param[2:3, ], input, weights = c(1, 3))
  expect_identical(posterior$prior, as.matrix(10^input$param))
  expect_output(print(posterior), "mutation +0\\.875 +1 +0\\.5 +1")
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  on.exit(unlink(path), add = TRUE)
  expect_silent(plot(posterior, posterior, truth = list(mutation = 1, migration = 2)))
  # rejection with a small tolerance may keep a single value
  expect_silent(plot(posterior_summary(input$param[2, , drop = FALSE], input)))
  grDevices::dev.off()
  expect_gt(file.size(path), 0)

  expect_error(posterior_summary(data.frame(theta = 1:2), input),
               "'fit' holds parameters (theta) that 'input' does not have (mutation, migration)",
               fixed = TRUE)
  expect_error(posterior_summary(list()), "'fit' must be the value of abc::abc()", fixed = TRUE)
  expect_error(posterior_summary(input$param, weights = c(1, -1, 1, 1)),
               "'weights' must be 4 finite numbers of at least 0, not all 0", fixed = TRUE)
  expect_error(weighted_quantile(1:3, probs = 2), "'probs' must be numbers between 0 and 1",
               fixed = TRUE)
})

test_that("summary() of a posterior is its table; the plot returns what it drew on each parameter's scale", {
  x <- c(40, 10, 30, 20)
  w <- c(4, 1, 3, 2)
  posterior <- posterior_summary(data.frame(theta = log10(x), phi = x), weights = w,
                                 scale = c(theta = "log10", phi = "natural"))
  expect_identical(summary(posterior), posterior$summary)
  expect_equal(summary(posterior)$median, c(30, 30))
  expect_output(print(posterior), "(theta estimated on the log10 scale)", fixed = TRUE)
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  on.exit(unlink(path), add = TRUE)
  drawn <- plot(posterior, truth = list(theta = 25))
  grDevices::dev.off()
  expect_named(drawn, c("theta", "phi"))
  expect_identical(drawn$theta$scale, "log10")
  expect_equal(drawn$theta$interval, log10(c(10, 40)))
  expect_equal(drawn$theta$truth, log10(25))
  expect_equal(drawn$phi$interval, c(10, 40))
  # the density is the weighted one, of the values on the estimation scale
  expect_equal(drawn$theta$posterior$y,
               stats::density(log10(x), weights = w / sum(w))$y)
  expect_null(drawn$phi$prior)
  expect_null(drawn$phi$compared)
})
