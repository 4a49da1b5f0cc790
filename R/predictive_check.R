# predictive_check(): data sets simulated at parameter values drawn from the
# posterior (or from the prior) with the observed sampling design, and for
# each observed statistic the probability of a simulated value at least as
# extreme, adjusted for the number of statistics checked, with a joint check
# of all of them and the Monte Carlo error of each figure.
#
# The tail probabilities count the observed value among the simulations,
# (1 + #{simulated <= observed}) / (n + 1) below and likewise above, so that
# under the model each is at most a with probability at most a, and the
# two-sided value is twice the smaller tail, capped at 1. The smallest value
# that n simulations can give is 2 / (n + 1); after Holm's adjustment for m
# statistics, m times that: flagging at level alpha needs at least
# 2 m / alpha - 1 simulations.

predictive_check <- function(posterior, observed = NULL, scenario = NULL, nsim = 1000,
                             from = c("posterior", "prior"), alpha = 0.05,
                             statistics = NULL, progress = interactive(), cl = NULL,
                             chunks = NULL, compare = NULL) {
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
  scenario <- predictive_scenario(scenario, input, call)
  nsim <- check_whole_number(nsim, "nsim", 1L, call)
  from <- check_choice(from, "from", c("posterior", "prior"), call, sep = ", ")
  if (!is.numeric(alpha) || length(alpha) != 1L || is.na(alpha) || alpha <= 0 || alpha >= 1) {
    stop_argument("'alpha' must be a single number between 0 and 1", call)
  }
  check_flag(progress, "progress", call)
  compare <- predictive_compared(compare, call)

  parameters <- colnames(posterior$values)
  # A scenario of a demographic model draws its own parameters.
  model <- if (inherits(scenario$demography, "tarnwick_demography")) scenario$demography
  needed <- if (is.null(model)) c("mutation", "migration") else c("mutation", model$parameters)
  missing <- setdiff(needed, parameters)
  if (length(missing) > 0L) {
    stop_argument(sprintf("the posterior must hold the parameters %s; it lacks %s",
                          paste0("'", needed, "'", collapse = " and "),
                          paste0("'", missing, "'", collapse = ", ")), call)
  }
  draws <- predictive_draws(posterior, from, nsim, call,
                            known = c(prior_parameters, model$parameters))
  # What the scenario draws but the posterior does not hold (a shape or P
  # left out of the estimation) is drawn from the scenario's prior, after
  # the draws above, in the order of prior_parameters.
  unestimated <- predictive_unestimated(scenario, names(draws))
  for (name in names(unestimated)) {
    draws[[name]] <- draw_parameter(nsim, unestimated[[name]], name, "uniform", call)
  }
  if (!is.null(model)) check_drawn_model_values(draws, model, from, call)
  settings <- scenario_simulation_settings(scenario)
  settings <- settings[setdiff(names(settings), names(draws))]
  arguments <- c(list(prior = draws), settings,
                 list(progress = progress, cl = cl, chunks = chunks))
  # The simulation's errors are this call's: the user gave no prior, and the
  # function called through do.call() would be printed whole.
  simulated <- tryCatch(
    do.call(if (is.null(model)) simulate_island_model else simulate_demography, arguments),
    tarnwick_error = function(e) {
      e$call <- call
      stop(e)
    })

  statistics <- predictive_statistics(statistics, observed, simulated, parameters, call,
                                      known = c(prior_parameters, model$parameters))
  if (2 * length(statistics) / (nsim + 1) > alpha) {
    warn_tarnwick(sprintf(paste0(
      "with %d simulations and %d statistic%s no adjusted tail probability can fall ",
      "below alpha = %g; use nsim of at least %d"
    ), nsim, length(statistics), abc_plural(length(statistics)), alpha,
    ceiling(2 * length(statistics) / alpha - 1)), call)
  }
  table <- predictive_table(simulated, observed, statistics)
  table$flagged <- !is.na(table$p_adjusted) & table$p_adjusted <= alpha
  joint <- predictive_joint(simulated, observed, statistics)
  agreement <- if (length(compare) > 0L) {
    posterior_agreement(c(list(checked = posterior), compare))
  }
  if (!is.null(agreement) && any(agreement$disagree)) {
    apart <- agreement[agreement$disagree, ]
    warn_tarnwick(sprintf(paste0(
      "the posteriors disagree beyond their intervals on %s: the estimates are not to be ",
      "trusted before the methods agree (a larger table, a smaller tolerance)"
    ), paste(sprintf("%s (%s %s against %s %s)", apart$parameter, apart$first,
                     predictive_estimate(apart$median_first, apart$lower_first,
                                         apart$upper_first),
                     apart$second, predictive_estimate(apart$median_second,
                                                       apart$lower_second,
                                                       apart$upper_second)),
                 collapse = "; ")), call)
  }
  structure(list(table = table, joint = joint, simulated = simulated,
                 observed = observed[statistics], from = from, nsim = nsim, alpha = alpha,
                 drawn_from_prior = names(unestimated), agreement = agreement),
            class = "tarnwick_check")
}

predictive_scenario <- function(scenario, input, call) {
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
  # A scenario of a demographic model has its demes in the model.
  needed <- if (is.list(scenario) && !is.null(scenario$demography)) c("model", "demography") else
    c("model", "npop")
  if (!is.list(scenario) || is.null(names(scenario)) || !all(needed %in% names(scenario))) {
    stop_argument(paste0("'scenario' must be a named list of settings with at least 'model' ",
                         "and 'npop' (or 'demography')"), call)
  }
  scenario
}

predictive_compared <- function(compare, call) {
  if (inherits(compare, "tarnwick_posterior")) compare <- list(compare)
  ok <- is.null(compare) || (is.list(compare) &&
                               all(vapply(compare, inherits, logical(1), "tarnwick_posterior")))
  if (!ok) {
    stop_argument(paste0("'compare' must be NULL, a posterior_summary() or a list of them ",
                         "(the other methods run on the same data)"), call)
  }
  compare
}

predictive_draws <- function(posterior, from, nsim, call, known = prior_parameters) {
  parameters <- colnames(posterior$values)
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
  carried <- intersect(known, parameters)
  draws <- as.data.frame(pool[draw, carried, drop = FALSE])
  rownames(draws) <- NULL
  rates <- intersect(c("mutation", "migration"), names(draws))
  negative <- which(Reduce(`|`, lapply(draws[rates], function(v) v < 0), FALSE))
  if (length(negative) > 0L) {
    stop_argument(sprintf(paste0(
      "%d of the parameter values drawn from the %s are negative, which no simulation ",
      "can take: estimate on the log scale (abc_input(scale = \"log10\")) or use abc's ",
      "logit transform within the prior's bounds"
    ), length(negative), from), call)
  }
  draws
}

# Values that a demographic model cannot take, drawn from a posterior whose
# regression adjustment moved them beyond the prior (a negative time or
# rate, a size of 0, a proportion above 1, a broken condition): refused
# before anything runs, naming the parameter or the condition.
check_drawn_model_values <- function(draws, model, from, call) {
  advice <- paste0("estimate on the log scale (abc_input(scale = \"log10\")) or use abc's ",
                   "logit transform within the prior's bounds")
  hit <- first_rule_break(draws, parameter_roles(model))
  if (!is.null(hit)) {
    stop_argument(sprintf(paste0(
      "%d of the values of '%s' (the %s) drawn from the %s are not %s, which no simulation ",
      "can take (the first: %s): %s"
    ), length(hit$bad), hit$role$name, hit$role$what, from, rule_words[[hit$role$rule]],
    format(hit$value), advice), call)
  }
  broken <- broken_conditions(model$conditions, draws)
  if (any(!is.na(broken))) {
    stop_argument(sprintf(paste0(
      "%d of the parameter values drawn from the %s break the model's condition \"%s\": ",
      "a regression adjustment can move values out of the region the prior keeps; ",
      "use rejection, or parameters that hold the condition by construction"
    ), sum(!is.na(broken)), from, broken[!is.na(broken)][1]), call)
  }
  invisible(TRUE)
}

# The ranges (or functions) of the scenario for parameters it draws per data
# set that are not among the drawn columns.
predictive_unestimated <- function(scenario, drawn) {
  names <- setdiff(extra_prior_parameters, drawn)
  ranges <- scenario[intersect(names, names(scenario))]
  ranges[vapply(ranges, function(r) is.function(r) || (is.numeric(r) && length(r) == 2L),
                logical(1))]
}

predictive_statistics <- function(statistics, observed, simulated, parameters, call,
                                  known = prior_parameters) {
  if (is.null(statistics)) {
    statistics <- intersect(names(observed), setdiff(names(simulated), known))
  }
  statistics <- expand_statistic_groups(statistics, intersect(names(simulated), names(observed)))
  unknown <- setdiff(statistics, intersect(names(observed), names(simulated)))
  if (length(statistics) == 0L || length(unknown) > 0L) {
    stop_argument(sprintf(
      "'statistics' must name statistics both observed and simulated%s",
      if (length(unknown) > 0L) paste0("; not both: ", paste(unknown, collapse = ", ")) else ""
    ), call)
  }
  statistics
}

# Per statistic the tail probabilities, their Monte Carlo standard error and
# the Holm adjustment over the statistics that have one.
predictive_table <- function(simulated, observed, statistics) {
  rows <- lapply(statistics, function(name) {
    predictive_tail_probabilities(simulated[[name]], observed[[name]], name)
  })
  table <- do.call(rbind, rows)
  table$group <- statistic_group_of(table$statistic, names(simulated))
  table$p_adjusted <- NA_real_
  known <- !is.na(table$p_value)
  table$p_adjusted[known] <- stats::p.adjust(table$p_value[known], method = "holm")
  table
}

# Simulated values that are NaN (F_ST of a monomorphic data set) are left
# out of the count. The Monte Carlo error of the two-sided value is that of
# twice a proportion of n.
predictive_tail_probabilities <- function(simulated, observed, name) {
  x <- simulated[is.finite(simulated)]
  n <- length(x)
  if (n == 0L || !is.finite(observed)) {
    return(data.frame(statistic = name, observed = observed, mean = NA_real_,
                      lower = NA_real_, upper = NA_real_, n = n, p_lower = NA_real_,
                      p_upper = NA_real_, p_value = NA_real_, p_mc_error = NA_real_))
  }
  p_lower <- (1 + sum(x <= observed)) / (n + 1)
  p_upper <- (1 + sum(x >= observed)) / (n + 1)
  tail <- min(p_lower, p_upper)
  range <- stats::quantile(x, c(0.025, 0.975), names = FALSE)
  data.frame(statistic = name, observed = observed, mean = mean(x), lower = range[1],
             upper = range[2], n = n, p_lower = p_lower, p_upper = p_upper,
             p_value = min(1, 2 * tail), p_mc_error = min(1, 2 * sqrt(tail * (1 - tail) / n)))
}

# All statistics at once: the Mahalanobis distance of the observed row from
# the mean of all rows, in the metric of their covariance, against the same
# distance of every simulated row. The mean and covariance are those of the
# simulated and the observed rows together, so that the distances are a
# symmetric function of the n + 1 rows: under the model the observed row's
# rank among them is uniform, exactly as for one statistic. (Estimated from
# the simulated rows alone, their distances would be smaller than the
# observed row's by about m / n, for m statistics, and the check would flag
# too often.) A statistic constant over the simulations is left out (its
# own tail probability says all there is); a statistic that is a function of
# others is absorbed by a pseudo-inverse.
predictive_joint <- function(simulated, observed, statistics) {
  values <- as.matrix(as.data.frame(simulated)[statistics])
  values <- values[rowSums(!is.finite(values)) == 0L, , drop = FALSE]
  target <- observed[statistics]
  varying <- statistics[is.finite(target) &
                          apply(values, 2L, function(v) length(unique(v)) > 1L)]
  n <- nrow(values)
  if (length(varying) == 0L || n <= length(varying)) {
    return(list(distance = NA_real_, joint_p = NA_real_, mc_error = NA_real_, n = n,
                statistics = varying))
  }
  values <- values[, varying, drop = FALSE]
  everything <- rbind(values, target[varying])
  center <- colMeans(everything)
  inverse <- pseudo_inverse(stats::cov(everything))
  distance_of <- function(rows) {
    centred <- sweep(rows, 2L, center)
    rowSums((centred %*% inverse) * centred)
  }
  simulated_distances <- distance_of(values)
  distance <- distance_of(matrix(target[varying], nrow = 1L))
  joint_p <- (1 + sum(simulated_distances >= distance)) / (n + 1)
  list(distance = distance, joint_p = joint_p,
       mc_error = sqrt(joint_p * (1 - joint_p) / n), n = n, statistics = varying)
}

pseudo_inverse <- function(matrix) {
  decomposition <- eigen(matrix, symmetric = TRUE)
  values <- decomposition$values
  kept <- values > max(values) * 1e-10
  vectors <- decomposition$vectors[, kept, drop = FALSE]
  vectors %*% (t(vectors) / values[kept])
}

predictive_estimate <- function(median, lower, upper) {
  sprintf("%s (%s-%s)", signif(median, 2), signif(lower, 2), signif(upper, 2))
}

# The verdict in words: what is flagged after the adjustment, the joint
# check, and whether another set of simulations could turn the verdict (an
# adjusted tail probability within two Monte Carlo errors of alpha).
predictive_verdict <- function(x, digits = 3) {
  table <- x$table
  alpha <- x$alpha
  joint <- x$joint
  p <- function(v) trimws(formatC(v, digits = digits, format = "fg"))
  checked <- sum(!is.na(table$p_value))
  flagged <- table[table$flagged, ]
  joint_flag <- !is.na(joint$joint_p) && joint$joint_p <= alpha
  joint_text <- if (is.na(joint$joint_p)) "the joint check could not be made" else
    sprintf("joint check of %d statistics: joint_p = %s", length(joint$statistics),
            p(joint$joint_p))
  lines <- if (nrow(flagged) > 0L) {
    sprintf(paste0("Verdict: the model does not reproduce the data: %d of %d statistics ",
                   "flagged (Holm-adjusted tail probability <= %g): %s; %s."),
            nrow(flagged), checked, alpha,
            paste(sprintf("%s (p_value %s, p_adjusted %s)", flagged$statistic,
                          p(flagged$p_value), p(flagged$p_adjusted)), collapse = ", "),
            joint_text)
  } else if (joint_flag) {
    sprintf(paste0("Verdict: each statistic is reproduced (no Holm-adjusted tail ",
                   "probability <= %g), but not all of them together: %s."), alpha, joint_text)
  } else {
    smallest <- table[which.min(table$p_adjusted), ]
    sprintf(paste0("Verdict: no evidence against the model at alpha = %g: no Holm-adjusted ",
                   "tail probability at or below it (smallest: %s, p_value %s, p_adjusted %s); ",
                   "%s."), alpha, smallest$statistic, p(smallest$p_value),
            p(smallest$p_adjusted), joint_text)
  }
  # The adjusted value's error: the raw error scaled by Holm's factor. An
  # observed value beyond every simulated one is not counted as unstable:
  # more simulations would only lower its tail probability.
  factor <- ifelse(table$p_value > 0, table$p_adjusted / table$p_value, 1)
  beyond_all <- pmin(table$p_lower, table$p_upper) <= 1 / (table$n + 1)
  near <- table$statistic[!is.na(table$p_adjusted) & !beyond_all &
                            abs(table$p_adjusted - alpha) < 2 * factor * table$p_mc_error &
                            table$p_adjusted < 1]
  if (!is.na(joint$joint_p) && abs(joint$joint_p - alpha) < 2 * joint$mc_error) {
    near <- c(near, "joint_p")
  }
  lines <- c(lines, sprintf(paste0(
    "Monte Carlo standard error of a tail probability near alpha with %d simulations: %s."
  ), x$nsim, p(2 * sqrt(alpha / 2 * (1 - alpha / 2) / x$nsim))))
  if (length(near) > 0L) {
    lines <- c(lines, sprintf(paste0(
      "Unstable: %s within two Monte Carlo errors of alpha, so another set of simulations ",
      "may turn the verdict; rerun with a larger nsim before reporting it."
    ), paste(near, collapse = ", ")))
  }
  lines
}

print.tarnwick_check <- function(x, digits = 4, ...) {
  cat(sprintf("%s predictive check: %d simulations at parameter values drawn from the %s\n",
              if (x$from == "posterior") "Posterior" else "Prior", x$nsim, x$from))
  if (length(x$drawn_from_prior) > 0L) {
    cat(sprintf("  (%s, not in the posterior, drawn from the scenario's prior)\n",
                paste(x$drawn_from_prior, collapse = ", ")))
  }
  # Each column formatted on its own, so that one small tail probability does
  # not widen the others and the table keeps to one screen width.
  table <- x$table
  values <- function(v) formatC(v, digits = digits, format = "fg")
  probability <- function(v) formatC(v, digits = 3, format = "fg")
  shown <- data.frame(
    statistic = table$statistic, observed = values(table$observed), mean = values(table$mean),
    `2.5%` = values(table$lower), `97.5%` = values(table$upper),
    p_value = probability(table$p_value), `+-` = probability(table$p_mc_error),
    p_adjusted = paste0(probability(table$p_adjusted), ifelse(table$flagged, " *", "  ")),
    check.names = FALSE
  )
  # A table of several groups of statistics is shown group by group.
  groups <- if (is.null(table$group)) character() else unique(table$group)
  if (length(groups) <= 1L) {
    print(shown, row.names = FALSE, right = TRUE)
  } else {
    for (group in groups) {
      rows <- table$group == group
      cat(sprintf("\n%s (%d):\n", statistic_group_titles[[group]], sum(rows)))
      print(shown[rows, , drop = FALSE], row.names = FALSE, right = TRUE)
    }
  }
  flagged <- table[table$flagged, ]
  if (nrow(flagged) > 0L) {
    where <- ifelse(flagged$p_lower < flagged$p_upper, "below", "above")
    beyond <- ifelse(flagged$p_lower == 1 / (flagged$n + 1) |
                       flagged$p_upper == 1 / (flagged$n + 1),
                     sprintf("%s every simulated value", where),
                     sprintf("%s most simulated values", where))
    cat(paste0("  ", flagged$statistic, ": observed ",
               trimws(formatC(flagged$observed, digits = digits, format = "fg")),
               " lies ", beyond, "\n"), sep = "")
  }
  if (!is.null(x$agreement)) {
    apart <- x$agreement[x$agreement$disagree, ]
    cat(if (nrow(apart) == 0L) "The posteriors compared agree within their intervals.\n" else
      sprintf("The posteriors disagree beyond their intervals on %s.\n",
              paste(unique(apart$parameter), collapse = ", ")))
  }
  cat(strwrap(predictive_verdict(x), exdent = 2), sep = "\n")
  invisible(x)
}

# One histogram per statistic with the observed value; returns, per
# statistic, the histogram drawn, the observed value and the tail
# probabilities shown in the title.
plot.tarnwick_check <- function(x, statistics = NULL, ...) {
  if (is.null(statistics)) statistics <- x$table$statistic
  if (!all(statistics %in% x$table$statistic)) {
    stop_argument("'statistics' must name statistics of the check", sys.call())
  }
  columns <- ceiling(sqrt(length(statistics)))
  old <- graphics::par(mfrow = c(ceiling(length(statistics) / columns), columns),
                       mar = c(4, 4, 2.5, 1))
  on.exit(graphics::par(old), add = TRUE)
  drawn <- list()
  for (name in statistics) {
    row <- x$table[x$table$statistic == name, ]
    values <- x$simulated[[name]]
    values <- values[is.finite(values)]
    if (length(values) == 0L) {
      graphics::plot.new()
      graphics::title(main = name)
      drawn[[name]] <- list(histogram = NULL, observed = row$observed,
                            p_value = row$p_value, p_adjusted = row$p_adjusted)
      next
    }
    histogram <- graphics::hist(values, breaks = 30, plot = FALSE)
    xlim <- range(c(histogram$breaks, row$observed), finite = TRUE)
    graphics::plot(histogram, freq = FALSE, col = "grey85", border = "white", xlim = xlim,
                   xlab = name,
                   main = sprintf("%s  p = %.3g (adj. %.3g)", name, row$p_value, row$p_adjusted),
                   col.main = if (row$flagged) "firebrick" else "black")
    graphics::abline(v = row$observed, col = "firebrick", lwd = 2)
    drawn[[name]] <- list(histogram = histogram, observed = row$observed,
                          p_value = row$p_value, p_adjusted = row$p_adjusted)
  }
  invisible(drawn)
}
