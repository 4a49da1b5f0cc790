# Posterior summaries that respect the weights of regression ABC: weighted
# means, medians and credible intervals, reported on the natural scale of the
# parameters whatever scale they were estimated on, and a plot of prior
# against posterior density.

# The weighted quantile is the inverse of the weighted distribution function:
# the smallest value whose cumulative weight reaches p, and the midpoint of
# two values when the cumulative weight equals p exactly between them. It is
# the value that minimises the weighted absolute-deviation loss (what abc's
# summary() computes with quantreg::rq) and, for equal weights, R's
# quantile(type = 2).
weighted_quantile <- function(x, weights = NULL, probs = c(0.025, 0.5, 0.975)) {
  call <- sys.call()
  check_given(missing_arguments("x"), call)
  if (!is.numeric(x) || length(x) == 0L || anyNA(x)) {
    stop_argument("'x' must be a numeric vector of at least one value, without NA", call)
  }
  weights <- abc_check_weights(weights, length(x), call)
  if (!is.numeric(probs) || length(probs) == 0L || anyNA(probs) || any(probs < 0) ||
      any(probs > 1)) {
    stop_argument("'probs' must be numbers between 0 and 1", call)
  }
  order <- order(x)
  x <- x[order]
  weights <- weights[order]
  keep <- weights > 0
  x <- x[keep]
  cumulative <- cumsum(weights[keep]) / sum(weights[keep])
  n <- length(x)
  # Sums of weights are exact for whole-number weights, and the tolerance
  # absorbs the rounding of sums of fractions.
  tolerance <- 8 * .Machine$double.eps
  values <- vapply(probs, function(p) {
    if (p <= 0) return(x[1])
    i <- which(cumulative >= p - tolerance)[1]
    if (is.na(i)) return(x[n])
    if (abs(cumulative[i] - p) <= tolerance && i < n) (x[i] + x[i + 1L]) / 2 else x[i]
  }, numeric(1))
  stats::setNames(values, paste0(100 * probs, "%"))
}

# abc's local-linear regression (lsfit) drops statistics that are linear
# functions of others over the accepted simulations (a statistic constant
# there, het beside tot_pi under one SNP per locus, tot_S beside
# prop_monomorphic), and then reads lsfit's coefficients, which come in the
# pivoted order, through the pivot instead of its inverse: unless the pivot
# undoes itself, coefficients go to the wrong statistics, and the adjusted
# values are wrong or NA with no more than lsfit's warning. Such a fit is
# refused, naming what lsfit drops (its tolerance, on abc's design matrix
# up to the scale of each column).
abc_check_collinear <- function(fit, call) {
  accepted <- as.matrix(fit$ss)
  spread <- apply(accepted, 2L, stats::mad)
  spread[!is.finite(spread) | spread == 0] <- 1
  design <- cbind(1, sweep(accepted, 2L, spread, "/")) * sqrt(fit$weights)
  decomposition <- qr(design, tol = 1e-7)
  if (decomposition$rank == ncol(design)) return(invisible(TRUE))
  dropped <- decomposition$pivot[seq(decomposition$rank + 1L, ncol(design))] - 1L
  stop_argument(sprintf(paste0(
    "abc::abc(method = \"loclinear\") cannot be trusted here: over its %d accepted ",
    "simulations the statistics %s are linear functions of the others (constant ones ",
    "included), and abc then pairs the regression coefficients with the wrong statistics. ",
    "Leave them out (abc_input(statistics = )), raise the tolerance, or summarise the ",
    "accepted values with adjusted = FALSE"
  ), nrow(accepted), paste(colnames(accepted)[dropped[dropped > 0L]], collapse = ", ")), call)
}

abc_check_weights <- function(weights, n, call) {
  if (is.null(weights)) {
    return(rep(1, n))
  }
  if (!is.numeric(weights) || length(weights) != n || anyNA(weights) ||
      any(!is.finite(weights)) || any(weights < 0) || sum(weights) <= 0) {
    stop_argument(sprintf(
      "'weights' must be %d finite numbers of at least 0, not all 0", n
    ), call)
  }
  as.double(weights)
}

posterior_summary <- function(fit, input = NULL, weights = NULL, scale = NULL, level = 0.95,
                              adjusted = TRUE, prior = NULL) {
  call <- sys.call()
  check_given(missing_arguments("fit"), call)
  if (!is.null(input) && !inherits(input, "abc_input")) {
    stop_argument("'input' must be NULL or the value of abc_input()", call)
  }
  if (is.null(scale)) {
    scale <- if (is.null(input)) "natural" else input$scale
  }
  if (!is.numeric(level) || length(level) != 1L || is.na(level) || level <= 0 || level >= 1) {
    stop_argument("'level' must be a single number between 0 and 1", call)
  }
  check_flag(adjusted, "adjusted", call)

  if (inherits(fit, "abc")) {
    if (!is.null(weights)) {
      stop_argument("'weights' are taken from 'fit' when it is the value of abc::abc()", call)
    }
    regression <- fit$method != "rejection" && adjusted
    values <- if (regression) fit$adj.values else fit$unadj.values
    values <- as.matrix(values)
    if (is.null(colnames(values))) colnames(values) <- fit$names$parameter.names
    weights <- if (regression) fit$weights else NULL
    method <- if (regression) fit$method else "rejection"
    if (regression && fit$method == "loclinear") abc_check_collinear(fit, call)
    if (regression && anyNA(values)) {
      stop_argument(sprintf(paste0(
        "abc::abc(method = \"%s\") gave NA adjusted values: summarise the accepted values ",
        "with adjusted = FALSE, or leave out statistics (abc_input(statistics = ))"
      ), fit$method), call)
    }
  } else if ((is.matrix(fit) || is.data.frame(fit)) && ncol(fit) > 0L &&
             all(vapply(as.data.frame(fit), is.numeric, logical(1)))) {
    values <- as.matrix(fit)
    if (is.null(colnames(values))) colnames(values) <- paste0("parameter", seq_len(ncol(values)))
    method <- if (is.null(weights)) "sample" else "weighted sample"
  } else {
    stop_argument(paste0(
      "'fit' must be the value of abc::abc() or a numeric matrix or data frame of ",
      "parameter values (one column per parameter)"
    ), call)
  }
  if (nrow(values) == 0L || anyNA(values)) {
    stop_argument("'fit' must hold at least one posterior value and no NA", call)
  }
  weights <- abc_check_weights(weights, nrow(values), call)
  if (!is.null(input) && !all(colnames(values) %in% names(input$param))) {
    stop_argument(sprintf(
      "'fit' holds parameters (%s) that 'input' does not have (%s): was it made from 'input'?",
      paste(colnames(values), collapse = ", "), paste(names(input$param), collapse = ", ")
    ), call)
  }
  scale <- posterior_scales(scale, colnames(values), call)
  natural <- abc_columns_to_scale(values, scale, to = FALSE)

  if (is.null(prior) && !is.null(input)) {
    prior <- abc_columns_to_scale(as.matrix(input$param), input$scale, to = FALSE)
  }
  if (!is.null(prior)) {
    prior <- as.matrix(prior)
    if (!is.numeric(prior) || !all(colnames(natural) %in% colnames(prior))) {
      stop_argument("'prior' must hold a column of prior values for every parameter", call)
    }
    prior <- prior[, colnames(natural), drop = FALSE]
  }

  probs <- c((1 - level) / 2, 0.5, 1 - (1 - level) / 2)
  # Quantiles are taken on the estimation scale and mapped back: a median that
  # falls between two values is their midpoint on the scale abc worked on, as
  # abc's summary() takes it, not the midpoint of their natural values.
  summary <- do.call(rbind, lapply(colnames(natural), function(parameter) {
    x <- natural[, parameter]
    q <- abc_from_scale(weighted_quantile(values[, parameter], weights, probs),
                        scale[[parameter]])
    data.frame(parameter = parameter, mean = sum(weights * x) / sum(weights),
               median = q[[2]], lower = q[[1]], upper = q[[3]])
  }))
  structure(list(
    summary = summary,
    values = natural,
    weights = weights,
    effective_size = sum(weights)^2 / sum(weights^2),
    prior = prior,
    scale = scale,
    level = level,
    method = method,
    input = input
  ), class = "tarnwick_posterior")
}

print.tarnwick_posterior <- function(x, digits = 4, ...) {
  logged <- x$scale[x$scale != "natural"]
  estimated <- if (length(logged) == 0L) "" else if (length(logged) == length(x$scale) &&
                                                      length(unique(logged)) == 1L) {
    sprintf(" (estimated on the %s scale)", logged[[1]])
  } else {
    sprintf(" (%s estimated on the %s scale%s)", paste(names(logged), collapse = ", "),
            paste(unique(logged), collapse = " and "), if (length(unique(logged)) > 1L) "s" else "")
  }
  cat(sprintf(paste0("Posterior (%s) from %d values, effective sample size %.1f;\n",
                     "natural scale, %g%% credible intervals%s\n"),
              x$method, nrow(x$values), x$effective_size, 100 * x$level, estimated))
  shown <- x$summary
  names(shown)[4:5] <- sprintf(c("%g%%", "%g%%"), 100 * c((1 - x$level) / 2,
                                                          1 - (1 - x$level) / 2))
  print(shown, digits = digits, row.names = FALSE)
  invisible(x)
}

summary.tarnwick_posterior <- function(object, ...) {
  object$summary
}

# Densities on the estimation scale (a log-uniform prior is flat there); the
# axis is labelled with the scale.
plot.tarnwick_posterior <- function(x, y = NULL, truth = NULL, parameters = NULL, ...) {
  if (!is.null(y) && !inherits(y, "tarnwick_posterior")) {
    stop_argument("'y' must be NULL or a second posterior_summary() to compare with",
                  sys.call())
  }
  if (is.null(parameters)) parameters <- colnames(x$values)
  if (!all(parameters %in% colnames(x$values))) {
    stop_argument("'parameters' must name parameters of the posterior", sys.call())
  }
  old <- graphics::par(mfrow = c(1L, length(parameters)))
  on.exit(graphics::par(old), add = TRUE)
  drawn <- list()
  for (parameter in parameters) {
    scale <- x$scale[[parameter]]
    posterior_density <- function(p) {
      values <- abc_to_scale(p$values[, parameter], scale)
      # R's rule finds no bandwidth for a single value; it is given the one
      # the rule falls back to for equal values
      bw <- if (length(values) < 2L) 0.9 * (if (values[1] != 0) abs(values[1]) else 1) else
        "nrd0"
      stats::density(values, bw = bw, weights = p$weights / sum(p$weights))
    }
    densities <- list(posterior_density(x))
    if (!is.null(y) && parameter %in% colnames(y$values)) {
      densities[[2]] <- posterior_density(y)
    }
    prior_values <- if (!is.null(x$prior)) abc_to_scale(x$prior[, parameter], scale)
    heights <- vapply(densities, function(d) max(d$y), numeric(1))
    xlim <- range(c(prior_values, unlist(lapply(densities, `[[`, "x"))))
    label <- if (scale == "natural") parameter else sprintf("%s(%s)", scale, parameter)
    if (!is.null(prior_values)) {
      breaks <- pretty(range(prior_values), 30)
      prior_hist <- graphics::hist(prior_values, breaks = breaks, plot = FALSE)
      ylim <- c(0, max(c(heights, prior_hist$density)))
      graphics::plot(prior_hist, freq = FALSE, col = "grey90", border = "white", ylim = ylim,
                     xlim = xlim, xlab = label, main = parameter)
    } else {
      graphics::plot(NA, xlim = xlim, ylim = c(0, max(heights)), xlab = label,
                     ylab = "Density", main = parameter)
    }
    graphics::lines(densities[[1]], col = "firebrick", lwd = 2)
    if (length(densities) == 2L) graphics::lines(densities[[2]], col = "steelblue", lwd = 2,
                                                 lty = 2)
    row <- x$summary[x$summary$parameter == parameter, ]
    graphics::abline(v = abc_to_scale(c(row$lower, row$upper), scale), col = "firebrick",
                     lty = 3)
    if (!is.null(truth) && !is.null(truth[[parameter]])) {
      graphics::abline(v = abc_to_scale(truth[[parameter]], scale), lwd = 2)
    }
    drawn[[parameter]] <- list(
      scale = scale, prior = if (!is.null(prior_values)) prior_hist,
      posterior = densities[[1]], compared = if (length(densities) == 2L) densities[[2]],
      interval = abc_to_scale(c(row$lower, row$upper), scale),
      truth = if (!is.null(truth[[parameter]])) abc_to_scale(truth[[parameter]], scale)
    )
  }
  legend <- c(if (!is.null(x$prior)) "prior", x$method, if (!is.null(y)) y$method,
              sprintf("%g%% interval", 100 * x$level), if (!is.null(truth)) "true value")
  graphics::legend("topright", bty = "n", legend = legend,
                   col = c(if (!is.null(x$prior)) "grey80", "firebrick",
                           if (!is.null(y)) "steelblue", "firebrick",
                           if (!is.null(truth)) "black"),
                   lwd = c(if (!is.null(x$prior)) 8, 2, if (!is.null(y)) 2, 1,
                           if (!is.null(truth)) 2),
                   lty = c(if (!is.null(x$prior)) 1, 1, if (!is.null(y)) 2, 3,
                           if (!is.null(truth)) 1), cex = 0.8)
  invisible(drawn)
}

# One scale for every parameter, or one per parameter named by it.
posterior_scales <- function(scale, parameters, call) {
  ok <- is.character(scale) && length(scale) >= 1L && !anyNA(scale) &&
    all(scale %in% abc_parameter_scales) &&
    (if (is.null(names(scale))) length(scale) == 1L else all(parameters %in% names(scale)))
  if (!ok) {
    stop_argument(sprintf(
      "'scale' must be one of %s, or one of them per parameter, named by it (%s)",
      paste0("\"", abc_parameter_scales, "\"", collapse = ", "), paste(parameters, collapse = ", ")
    ), call)
  }
  if (is.null(names(scale))) stats::setNames(rep(scale, length(parameters)), parameters) else
    scale[parameters]
}

# Posteriors of the same data by different methods disagree on a parameter
# when the median of either lies outside the other's credible interval. One
# row per pair of posteriors and parameter they share; the posteriors are
# named by their method (and by position when two share one).
posterior_agreement <- function(posteriors) {
  labels <- vapply(posteriors, function(p) p$method, character(1))
  labels <- if (anyDuplicated(labels) > 0L) paste0(labels, " #", seq_along(labels)) else labels
  rows <- list()
  for (i in seq_along(posteriors)) {
    for (j in seq_along(posteriors)) {
      if (j <= i) next
      a <- posteriors[[i]]$summary
      b <- posteriors[[j]]$summary
      for (parameter in intersect(a$parameter, b$parameter)) {
        x <- a[a$parameter == parameter, ]
        y <- b[b$parameter == parameter, ]
        outside <- x$median < y$lower || x$median > y$upper ||
          y$median < x$lower || y$median > x$upper
        rows[[length(rows) + 1L]] <- data.frame(
          parameter = parameter, first = labels[i], second = labels[j],
          median_first = x$median, lower_first = x$lower, upper_first = x$upper,
          median_second = y$median, lower_second = y$lower, upper_second = y$upper,
          disagree = outside)
      }
    }
  }
  if (length(rows) == 0L) NULL else do.call(rbind, rows)
}
