# predictive_check(): data sets simulated at parameter values drawn from the
# posterior (or from the prior) with the observed sampling design, and for
# each observed statistic the probability of a simulated value at least as
# extreme. A statistic the model cannot reproduce is flagged.
#
# The tail probabilities count the observed value among the simulations,
# (1 + #{simulated <= observed}) / (n + 1) below and likewise above, so that
# under the model each is at most a with probability at most a, and the
# two-sided value is twice the smaller tail, capped at 1. The smallest value
# that n simulations can give is 2 / (n + 1): flagging at level alpha needs
# at least 2 / alpha - 1 of them.

predictive_check <- function(posterior, observed = NULL, scenario = NULL, nsim = 500,
                             from = c("posterior", "prior"), alpha = 0.01,
                             statistics = NULL, progress = interactive(), cl = NULL,
                             chunks = NULL) {
  call <- sys.call()
  check_given(missing_arguments("posterior"), call)
  if (!inherits(posterior, "tarnwick_posterior")) {
    stop_argument("'posterior' must be the value of posterior_summary()", call)
  }
  input <- posterior$input
  if (is.null(observed)) {
    if (is.null(input)) {
      stop_argument(paste0(
        "'observed' must be given when the posterior was not made with an abc_input()"
      ), call)
    }
    observed <- input$observed
  }
  observed <- abc_observed_values(observed, call)
  if (is.null(scenario)) {
    settings <- input$scenarios
    if (length(settings) != 1L) {
      stop_argument(paste0(
        "'scenario' must be given (the settings to simulate with, as a scenario of ",
        "simulate_scenarios()) unless the posterior comes from a table of one scenario"
      ), call)
    }
    scenario <- settings[[1]]
  }
  if (!is.list(scenario) || is.null(names(scenario)) || !all(c("model", "npop") %in%
                                                              names(scenario))) {
    stop_argument("'scenario' must be a named list of settings with at least 'model' and 'npop'",
                  call)
  }
  nsim <- check_whole_number(nsim, "nsim", 1L, call)
  from <- check_choice(from, "from", c("posterior", "prior"), call, sep = ", ")
  if (!is.numeric(alpha) || length(alpha) != 1L || is.na(alpha) || alpha <= 0 || alpha >= 1) {
    stop_argument("'alpha' must be a single number between 0 and 1", call)
  }
  check_flag(progress, "progress", call)
  if (2 / (nsim + 1) > alpha) {
    warn_tarnwick(sprintf(paste0(
      "with %d simulations no tail probability can fall below alpha = %g; ",
      "use nsim of at least %d"
    ), nsim, alpha, ceiling(2 / alpha - 1)), call)
  }

  parameters <- colnames(posterior$values)
  if (!all(c("mutation", "migration") %in% parameters)) {
    stop_argument("the posterior must hold the parameters 'mutation' and 'migration'", call)
  }
  if (from == "posterior") {
    pool <- posterior$values
    draw <- sample.int(nrow(pool), nsim, replace = TRUE, prob = posterior$weights)
  } else {
    pool <- posterior$prior
    if (is.null(pool)) {
      stop_argument(paste0("a prior check needs the prior values: make the posterior with ",
                           "'input' or 'prior'"), call)
    }
    draw <- sample.int(nrow(pool), nsim, replace = TRUE)
  }
  # Every parameter of the prior that the posterior carries (P and the gamma
  # shapes too) goes into the simulations; a shape drawn per data set is then
  # a column of the draws rather than a setting.
  carried <- intersect(prior_parameters, parameters)
  draws <- as.data.frame(pool[draw, carried, drop = FALSE])
  rownames(draws) <- NULL
  negative <- which(draws$mutation < 0 | draws$migration < 0)
  if (length(negative) > 0L) {
    stop_argument(sprintf(paste0(
      "%d of the parameter values drawn from the %s are negative, which no simulation ",
      "can take: estimate on the log scale (abc_input(scale = \"log10\")) or use abc's ",
      "logit transform within the prior's bounds"
    ), length(negative), from), call)
  }

  settings <- scenario_simulation_settings(scenario)
  settings <- settings[setdiff(names(settings), names(draws))]
  arguments <- c(list(prior = draws), settings,
                 list(progress = progress, cl = cl, chunks = chunks))
  simulated <- do.call(simulate_island_model, arguments)

  if (is.null(statistics)) {
    statistics <- intersect(names(observed), setdiff(names(simulated), parameters))
  }
  unknown <- setdiff(statistics, intersect(names(observed), names(simulated)))
  if (length(statistics) == 0L || length(unknown) > 0L) {
    stop_argument(sprintf(
      "'statistics' must name statistics both observed and simulated%s",
      if (length(unknown) > 0L) paste0("; not both: ", paste(unknown, collapse = ", ")) else ""
    ), call)
  }
  rows <- lapply(statistics, function(name) {
    predictive_tail_probabilities(simulated[[name]], observed[[name]], name)
  })
  table <- do.call(rbind, rows)
  table$flagged <- !is.na(table$p_value) & table$p_value <= alpha
  structure(list(table = table, simulated = simulated, observed = observed[statistics],
                 from = from, nsim = nsim, alpha = alpha),
            class = "tarnwick_check")
}

# Simulated values that are NaN (F_ST of a monomorphic data set) are left
# out of the count.
predictive_tail_probabilities <- function(simulated, observed, name) {
  x <- simulated[is.finite(simulated)]
  n <- length(x)
  if (n == 0L || !is.finite(observed)) {
    return(data.frame(statistic = name, observed = observed, mean = NA_real_,
                      lower = NA_real_, upper = NA_real_, n = n, p_lower = NA_real_,
                      p_upper = NA_real_, p_value = NA_real_))
  }
  p_lower <- (1 + sum(x <= observed)) / (n + 1)
  p_upper <- (1 + sum(x >= observed)) / (n + 1)
  range <- stats::quantile(x, c(0.025, 0.975), names = FALSE)
  data.frame(statistic = name, observed = observed, mean = mean(x), lower = range[1],
             upper = range[2], n = n, p_lower = p_lower, p_upper = p_upper,
             p_value = min(1, 2 * min(p_lower, p_upper)))
}

print.tarnwick_check <- function(x, digits = 4, ...) {
  cat(sprintf("%s predictive check: %d simulations at parameter values drawn from the %s\n",
              if (x$from == "posterior") "Posterior" else "Prior", x$nsim, x$from))
  # Each column formatted on its own, so that one small tail probability does
  # not widen the others and the table keeps to one screen width.
  table <- x$table
  values <- function(v) formatC(v, digits = digits, format = "fg")
  shown <- data.frame(
    statistic = table$statistic, observed = values(table$observed), mean = values(table$mean),
    `2.5%` = values(table$lower), `97.5%` = values(table$upper), n = table$n,
    p_lower = formatC(table$p_lower, digits = 3, format = "fg"),
    p_upper = formatC(table$p_upper, digits = 3, format = "fg"),
    p_value = paste0(formatC(table$p_value, digits = 3, format = "fg"),
                     ifelse(table$flagged, " *", "  ")),
    check.names = FALSE
  )
  print(shown, row.names = FALSE, right = TRUE)
  flagged <- x$table[x$table$flagged, ]
  if (nrow(flagged) == 0L) {
    cat(sprintf("No statistic is flagged at alpha = %g.\n", x$alpha))
  } else {
    where <- ifelse(flagged$p_lower < flagged$p_upper, "below", "above")
    beyond <- ifelse(flagged$p_lower == 1 / (flagged$n + 1) |
                       flagged$p_upper == 1 / (flagged$n + 1),
                     sprintf("%s every simulated value", where),
                     sprintf("%s most simulated values", where))
    cat(sprintf("The model does not reproduce %d statistic%s (two-sided tail probability <= %g):\n",
                nrow(flagged), abc_plural(nrow(flagged)), x$alpha))
    cat(paste0("  ", flagged$statistic, ": observed ",
               trimws(formatC(flagged$observed, digits = digits, format = "fg")),
               " lies ", beyond, "\n"), sep = "")
  }
  invisible(x)
}

plot.tarnwick_check <- function(x, statistics = NULL, ...) {
  if (is.null(statistics)) statistics <- x$table$statistic
  if (!all(statistics %in% x$table$statistic)) {
    stop_argument("'statistics' must name statistics of the check", sys.call())
  }
  columns <- ceiling(sqrt(length(statistics)))
  old <- graphics::par(mfrow = c(ceiling(length(statistics) / columns), columns),
                       mar = c(4, 4, 2.5, 1))
  on.exit(graphics::par(old), add = TRUE)
  for (name in statistics) {
    row <- x$table[x$table$statistic == name, ]
    values <- x$simulated[[name]]
    values <- values[is.finite(values)]
    if (length(values) == 0L) {
      graphics::plot.new()
      graphics::title(main = name)
      next
    }
    histogram <- graphics::hist(values, breaks = 30, plot = FALSE)
    xlim <- range(c(histogram$breaks, row$observed), finite = TRUE)
    graphics::plot(histogram, freq = FALSE, col = "grey85", border = "white", xlim = xlim,
                   xlab = name, main = sprintf("%s  p = %.3g", name, row$p_value),
                   col.main = if (row$flagged) "firebrick" else "black")
    graphics::abline(v = row$observed, col = "firebrick", lwd = 2)
  }
  invisible(x)
}
