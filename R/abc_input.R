# abc_input(): a reference table and an observed row turned into what the ABC
# packages take (parameters, statistics, target, model index, prior bounds),
# after the checks that they skip or get wrong: abc drops rows with NA
# silently, stops on statistics of zero variance, and matches target and
# statistics by position, not by name. Every problem found is reported; the
# user chooses between dropping what is unusable (with a message) and
# stopping. Three steps: the request checked, the problems found, the input
# assembled.

abc_parameter_scales <- c("natural", "log10", "log")
abc_scale_choices <- c("prior", abc_parameter_scales)

abc_input <- function(table, observed, parameters = NULL, statistics = NULL,
                      scenario = NULL, scale = "prior", on_problem = c("drop", "stop")) {
  call <- sys.call()
  check_given(missing_arguments(c("table", "observed")), call)
  request <- abc_check_request(table, observed, parameters, statistics, scenario, scale,
                               on_problem, call)
  found <- abc_find_problems(table, request, call)
  abc_report_problems(found$problems, request$on_problem, call)
  abc_assemble(table, request, found, call)
}

# The request checked: the observed row, the rows of the scenarios kept, the
# parameter and statistic columns, and each parameter's scale.
abc_check_request <- function(table, observed, parameters, statistics, scenario, scale,
                              on_problem, call) {
  if (!is.data.frame(table) || nrow(table) == 0L) {
    stop_argument("'table' must be a data frame with at least one row (a reference table)",
                  call)
  }
  target_all <- abc_observed_values(observed, call)
  on_problem <- check_choice(on_problem, "on_problem", c("drop", "stop"), call, sep = ", ")
  has_index <- "scenario" %in% names(table)
  kept <- abc_scenario_rows(table, scenario, has_index, call)

  # By default every parameter column with a value in every row kept: a
  # scenario table whose scenarios differ in their parameters holds NA where
  # a scenario has none.
  known <- table_parameter_names(table)
  carried <- intersect(known, names(table))
  carried <- carried[!vapply(table[kept$rows, carried, drop = FALSE], anyNA, logical(1))]
  parameters <- abc_check_columns(parameters, carried, table, "parameters", call)
  default_statistics <- setdiff(names(table)[vapply(table, is.numeric, logical(1))],
                                c(known, parameters, "scenario"))
  statistics <- abc_check_columns(expand_statistic_groups(statistics, default_statistics),
                                  default_statistics, table, "statistics", call)
  if (length(statistics) == 0L) {
    stop_argument("'table' holds no numeric column of statistics", call)
  }
  if (length(intersect(parameters, statistics)) > 0L) {
    stop_argument("a column cannot be both one of 'parameters' and one of 'statistics'", call)
  }
  priors <- abc_parameter_priors(table, kept$scenarios, parameters)
  scales <- abc_resolve_scales(scale, parameters, priors, call)
  list(target_all = target_all, on_problem = on_problem, has_index = has_index,
       rows = kept$rows, scenarios = kept$scenarios, parameters = parameters,
       statistics = statistics, priors = priors, scales = scales)
}

abc_scenario_rows <- function(table, scenario, has_index, call) {
  rows <- seq_len(nrow(table))
  settings <- table_scenarios(table)
  if (is.null(scenario)) {
    return(list(rows = rows, scenarios = settings))
  }
  if (!has_index) {
    stop_argument("'scenario' is given but 'table' has no column 'scenario'", call)
  }
  unknown <- setdiff(scenario, as.character(table$scenario))
  if (!is.character(scenario) || length(scenario) == 0L || length(unknown) > 0L) {
    stop_argument(sprintf(
      "'scenario' must name scenarios of the table (%s)",
      paste0("\"", unique(as.character(table$scenario)), "\"", collapse = ", ")
    ), call)
  }
  if (!is.null(settings)) settings <- settings[intersect(names(settings), scenario)]
  list(rows = which(as.character(table$scenario) %in% scenario), scenarios = settings)
}

# The prior of each parameter over the scenarios kept (those that draw it):
# its distribution when they agree ("mixed" when they do not, "unknown" when
# the table does not carry its prior) and the union of their ranges.
abc_parameter_priors <- function(table, scenarios, parameters) {
  priors <- if (is.null(scenarios)) NULL else table_priors(table)
  if (!is.null(priors)) priors <- priors[priors$scenario %in% names(scenarios), ]
  rows <- lapply(parameters, function(parameter) {
    own <- if (is.null(priors)) priors else priors[priors$parameter == parameter, ]
    if (is.null(own) || nrow(own) == 0L) {
      return(data.frame(parameter = parameter, distribution = "unknown", low = NA_real_,
                        high = NA_real_))
    }
    kinds <- unique(own$distribution)
    data.frame(parameter = parameter,
               distribution = if (length(kinds) == 1L) kinds else "mixed",
               low = if (anyNA(own$low)) NA_real_ else min(own$low),
               high = if (anyNA(own$high)) NA_real_ else max(own$high))
  })
  out <- do.call(rbind, rows)
  rownames(out) <- out$parameter
  out
}

# `scale` is one choice for every parameter or a named choice per parameter
# (the others "prior"). "prior" estimates a parameter of log-uniform prior on
# the log10 scale, where that prior is flat, and any other on its natural
# scale (said in a message when the scenarios kept differ). A log is refused
# for a parameter whose prior reaches 0.
abc_resolve_scales <- function(scale, parameters, priors, call) {
  scales <- abc_scale_argument(scale, parameters, call)
  for (parameter in parameters) {
    prior <- priors[parameter, ]
    if (scales[[parameter]] == "prior") {
      # A table of scenarios used for model choice may draw a parameter
      # differently in each; its scale only matters for estimation.
      if (prior$distribution == "mixed") {
        message(sprintf(paste0(
          "abc_input(): the scenarios kept draw '%s' from different distributions; it is ",
          "taken on the natural scale (give its scale, as in scale = c(%s = \"log10\"), or ",
          "keep one scenario)"
        ), parameter, parameter))
      }
      scales[[parameter]] <- if (prior$distribution == "log-uniform") "log10" else "natural"
    }
    if (scales[[parameter]] != "natural" && !is.na(prior$low) && prior$low <= 0) {
      stop_argument(sprintf(paste0(
        "'scale' takes the %s of '%s', whose prior reaches 0 (%s on [%g, %g]): ",
        "estimate it on the \"natural\" scale (which scale = \"prior\" chooses for it)"
      ), scales[[parameter]], parameter, prior$distribution, prior$low, prior$high), call)
    }
  }
  scales
}

abc_scale_argument <- function(scale, parameters, call) {
  message <- sprintf(paste0(
    "'scale' must be one of %s, or such choices named by parameter (%s)"
  ), paste0("\"", abc_scale_choices, "\"", collapse = ", "), paste(parameters, collapse = ", "))
  if (!is.character(scale) || length(scale) == 0L || anyNA(scale) ||
      !all(scale %in% abc_scale_choices)) {
    stop_argument(message, call)
  }
  if (is.null(names(scale))) {
    if (length(scale) != 1L) stop_argument(message, call)
    return(stats::setNames(rep(scale, length(parameters)), parameters))
  }
  if (any(names(scale) == "") || anyDuplicated(names(scale)) > 0L ||
      !all(names(scale) %in% parameters)) {
    stop_argument(message, call)
  }
  scales <- stats::setNames(rep("prior", length(parameters)), parameters)
  scales[names(scale)] <- scale
  scales
}

# Every problem of the rows and statistics kept, as lines of a report, and
# what is left once they are left out.
abc_find_problems <- function(table, request, call) {
  target_all <- request$target_all
  statistics <- request$statistics
  parameters <- request$parameters
  problems <- list()
  # A statistic can only be compared where the observed row has a value.
  absent <- setdiff(statistics, names(target_all))
  not_finite <- intersect(statistics, names(target_all)[!is.finite(target_all)])
  if (length(absent) > 0L) {
    problems$absent <- sprintf("%d statistic%s absent from the observed row: %s",
                               length(absent), abc_plural(length(absent)),
                               paste(absent, collapse = ", "))
  }
  if (length(not_finite) > 0L) {
    problems$observed <- sprintf("%d statistic%s not finite in the observed row: %s",
                                 length(not_finite), abc_plural(length(not_finite)),
                                 paste(sprintf("%s (%s)", not_finite,
                                               format(target_all[not_finite])),
                                       collapse = ", "))
  }
  kept_statistics <- setdiff(statistics, c(absent, not_finite))
  # A table of scenarios holds NA where a scenario has no such column (a deme
  # or pair that only some scenarios sample). Leaving out the rows would
  # leave out whole scenarios, so the statistic is left out instead.
  unshared <- abc_unshared_statistics(table, request$rows, kept_statistics)
  if (length(unshared) > 0L) {
    problems$unshared <- sprintf(
      "%d statistic%s that not every scenario kept has (NA in all its rows): %s",
      length(unshared), abc_plural(length(unshared)),
      paste(sprintf("%s (%s)", names(unshared), vapply(unshared, paste, "", collapse = ", ")),
            collapse = ", ")
    )
    kept_statistics <- setdiff(kept_statistics, names(unshared))
  }

  # Rows whose parameters or statistics are NaN or infinite (for example F_ST
  # of a data set whose loci are all monomorphic, 0/0).
  rows <- request$rows
  values <- as.matrix(table[rows, c(parameters, kept_statistics), drop = FALSE])
  bad <- !is.finite(values)
  bad_rows <- rows[rowSums(bad) > 0L]
  if (length(bad_rows) > 0L) {
    per_column <- colSums(bad)
    per_column <- per_column[per_column > 0L]
    problems$rows <- sprintf(
      "%d row%s with NaN or infinite values (%s): row%s %s",
      length(bad_rows), abc_plural(length(bad_rows)),
      paste(sprintf("%s %d", names(per_column), per_column), collapse = ", "),
      abc_plural(length(bad_rows)), abc_describe_rows(bad_rows)
    )
  }
  rows <- setdiff(rows, bad_rows)
  if (length(rows) == 0L) {
    stop_tarnwick(paste0("no row of 'table' is left once the rows with NaN or infinite ",
                         "values are left out"), call)
  }
  abc_check_logged_values(table, rows, request$scales, call)
  # A statistic with a single value carries no information and gives abc a
  # zero scale to divide by.
  constant <- kept_statistics[vapply(kept_statistics, function(name) {
    x <- table[[name]][rows]
    all(x == x[1])
  }, logical(1))]
  if (length(constant) > 0L) {
    problems$constant <- sprintf(
      "%d constant statistic%s: %s", length(constant), abc_plural(length(constant)),
      paste(sprintf("%s (always %s)", constant,
                    format(vapply(constant, function(n) table[[n]][rows[1]], numeric(1)))),
            collapse = ", ")
    )
  }
  list(problems = problems, rows = rows, bad_rows = bad_rows,
       statistics = setdiff(kept_statistics, constant), absent = absent,
       not_finite = not_finite, unshared = names(unshared), constant = constant)
}

# The statistics that some scenario among `rows` does not have: NA (not NaN,
# which a simulation gives) in every one of its rows; for each, those
# scenarios. A table without scenarios is one scenario, "the table".
abc_unshared_statistics <- function(table, rows, statistics) {
  scenario <- if ("scenario" %in% names(table)) as.character(table$scenario[rows]) else
    rep("the table", length(rows))
  lacking <- lapply(statistics, function(name) {
    x <- table[[name]][rows]
    if (!anyNA(x)) return(character())
    absent <- tapply(is.na(x) & !is.nan(x), factor(scenario, levels = unique(scenario)), all)
    names(absent)[absent]
  })
  names(lacking) <- statistics
  lacking[lengths(lacking) > 0L]
}

# Where the prior is not known, the values themselves must allow the log.
abc_check_logged_values <- function(table, rows, scales, call) {
  for (parameter in names(scales)[scales != "natural"]) {
    not_positive <- rows[table[[parameter]][rows] <= 0]
    if (length(not_positive) > 0L) {
      stop_argument(sprintf(
        "'scale' is \"%s\" for '%s' but %d row%s of 'table' hold%s a value of 0 or less: row%s %s",
        scales[[parameter]], parameter, length(not_positive), abc_plural(length(not_positive)),
        if (length(not_positive) == 1L) "s" else "", abc_plural(length(not_positive)),
        abc_describe_rows(not_positive)
      ), call)
    }
  }
  invisible(TRUE)
}

abc_report_problems <- function(problems, on_problem, call) {
  if (length(problems) == 0L) {
    return(invisible(FALSE))
  }
  if (on_problem == "stop") {
    stop_tarnwick(paste0(
      "the reference table cannot be used as it is:\n",
      paste0("  ", unlist(problems), collapse = "\n"),
      "\nUse on_problem = \"drop\" to leave these out."
    ), call, problems = problems)
  }
  message(paste0("abc_input() left out:\n", paste0("  ", unlist(problems), collapse = "\n")))
  invisible(TRUE)
}

abc_assemble <- function(table, request, found, call) {
  statistics <- found$statistics
  if (length(statistics) == 0L) {
    stop_tarnwick("no statistic is left to compare with the observed row", call)
  }
  rows <- found$rows
  scales <- request$scales
  param <- plain_data_frame(table[rows, request$parameters, drop = FALSE])
  for (parameter in names(param)) {
    param[[parameter]] <- abc_to_scale(param[[parameter]], scales[[parameter]])
  }
  rownames(param) <- NULL
  sumstat <- plain_data_frame(table[rows, statistics, drop = FALSE])
  rownames(sumstat) <- NULL
  # abc's postpr() takes the model index only as a character vector; abcrf
  # wants a factor in a data frame with the statistics.
  has_index <- request$has_index
  index <- if (has_index) as.character(table$scenario[rows]) else NULL
  data <- if (has_index) {
    cbind(data.frame(scenario = droplevels(factor(table$scenario[rows]))), sumstat)
  }
  bounds <- abc_prior_bounds(request$priors, scales)
  if (!is.null(bounds$missing)) message(bounds$missing)
  structure(list(
    param = param,
    sumstat = sumstat,
    target = request$target_all[statistics],
    index = index,
    data = data,
    bounds = bounds$bounds,
    scale = scales,
    priors = request$priors,
    rows = rows,
    dropped = list(rows = found$bad_rows,
                   statistics = setdiff(request$statistics, statistics),
                   absent = found$absent, not_finite = found$not_finite,
                   unshared = found$unshared, constant = found$constant),
    observed = request$target_all,
    unused = setdiff(names(request$target_all),
                     c(request$statistics, request$parameters, "scenario")),
    scenarios = request$scenarios
  ), class = "abc_input")
}

# The bounds of each parameter's prior on its estimation scale, for abc's
# logit transform. When a prior's range is not known the bounds are NULL and
# the message says which parameter and why.
abc_prior_bounds <- function(priors, scales) {
  unknown <- is.na(priors$low) | is.na(priors$high)
  if (any(unknown)) {
    reasons <- c(unknown = "the table does not carry its prior", values = "given as values",
                 "function" = "drawn by a function", mixed = "drawn differently by the scenarios",
                 uniform = "", "log-uniform" = "")
    why <- reasons[priors$distribution[unknown]]
    return(list(bounds = NULL, missing = sprintf(paste0(
      "abc_input(): no prior bounds (for abc's logit transform): the prior of %s is not ",
      "a known range"
    ), paste(sprintf("'%s' (%s)", priors$parameter[unknown], why), collapse = ", "))))
  }
  bounds <- cbind(low = priors$low, high = priors$high)
  rownames(bounds) <- priors$parameter
  for (parameter in priors$parameter) {
    bounds[parameter, ] <- abc_to_scale(bounds[parameter, ], scales[[parameter]])
  }
  list(bounds = bounds)
}

print.abc_input <- function(x, ...) {
  cat(sprintf("ABC input: %d simulations, %d parameter%s, %d statistic%s\n",
              nrow(x$sumstat), ncol(x$param), abc_plural(ncol(x$param)),
              ncol(x$sumstat), abc_plural(ncol(x$sumstat))))
  priors <- x$priors
  described <- vapply(names(x$param), function(parameter) {
    prior <- if (!is.null(priors)) priors[parameter, ]
    range <- if (is.null(prior) || is.na(prior$low)) "" else
      sprintf(" [%g, %g]", prior$low, prior$high)
    sprintf("%s (%s scale; prior %s%s)", parameter, x$scale[[parameter]],
            if (is.null(prior)) "unknown" else prior$distribution, range)
  }, character(1))
  cat(paste0("  parameters: ", paste(described, collapse = ", "), "\n"))
  # Hundreds of deme and pair statistics are counted by group, not listed.
  groups <- statistic_group_of(names(x$sumstat))
  if (length(unique(groups)) > 1L) {
    counts <- table(factor(groups, levels = unique(groups)))
    cat(paste0("  statistics by group: ", paste(names(counts), counts, collapse = ", "), "\n"))
  } else {
    cat(paste0("  statistics: ", paste(names(x$sumstat), collapse = ", "), "\n"))
  }
  cat(if (is.null(x$bounds)) "  logit bounds: none (the prior's range is not known)\n" else
    "  logit bounds: $bounds, on the estimation scale\n")
  if (!is.null(x$index)) {
    counts <- table(x$index)
    cat("  scenarios: ", paste(sprintf("%s (%d)", names(counts), counts), collapse = ", "),
        "\n", sep = "")
  }
  if (length(x$dropped$rows) > 0L || length(x$dropped$statistics) > 0L) {
    cat(sprintf("  left out: %d row%s, statistic%s %s\n", length(x$dropped$rows),
                abc_plural(length(x$dropped$rows)), abc_plural(length(x$dropped$statistics)),
                if (length(x$dropped$statistics) > 0L)
                  paste(x$dropped$statistics, collapse = ", ") else "none"))
  }
  invisible(x)
}

# The observed statistics as a named double vector: a data frame of one row
# (as island_stats() returns), a named numeric vector or a named list.
abc_observed_values <- function(observed, call) {
  if (is.data.frame(observed)) {
    if (nrow(observed) != 1L) {
      stop_argument(sprintf("'observed' must be a single row; it has %d", nrow(observed)),
                    call)
    }
    observed <- as.list(observed)
  }
  if (is.list(observed)) {
    observed <- observed[vapply(observed, function(v) is.numeric(v) && length(v) == 1L,
                                logical(1))]
    observed <- unlist(observed)
  }
  if (!is.numeric(observed) || length(observed) == 0L || is.null(names(observed)) ||
      any(names(observed) == "") || anyDuplicated(names(observed)) > 0L) {
    stop_argument(paste0(
      "'observed' must be the observed statistics: a data frame of one row or a numeric ",
      "vector, named by statistic"
    ), call)
  }
  stats::setNames(as.double(observed), names(observed))
}

abc_check_columns <- function(columns, default, table, name, call) {
  if (is.null(columns)) {
    return(default)
  }
  if (!is.character(columns) || anyNA(columns) || anyDuplicated(columns) > 0L) {
    stop_argument(sprintf("'%s' must name distinct columns of 'table'", name), call)
  }
  unknown <- setdiff(columns, names(table))
  if (length(unknown) > 0L) {
    stop_argument(sprintf("'%s' names columns that 'table' does not have: %s", name,
                          paste(unknown, collapse = ", ")), call)
  }
  not_numeric <- columns[!vapply(table[columns], is.numeric, logical(1))]
  if (length(not_numeric) > 0L) {
    stop_argument(sprintf("'%s' names columns that are not numeric: %s", name,
                          paste(not_numeric, collapse = ", ")), call)
  }
  columns
}

abc_to_scale <- function(x, scale) {
  switch(scale, natural = x, log10 = log10(x), log = log(x))
}

abc_from_scale <- function(x, scale) {
  switch(scale, natural = x, log10 = 10^x, log = exp(x))
}

# Columns of a matrix of parameter values, each to or from its own scale.
abc_columns_to_scale <- function(values, scales, to = TRUE) {
  for (parameter in colnames(values)) {
    scale <- scales[[parameter]]
    values[, parameter] <- if (to) abc_to_scale(values[, parameter], scale) else
      abc_from_scale(values[, parameter], scale)
  }
  values
}

abc_plural <- function(n) if (n == 1L) "" else "s"

abc_describe_rows <- function(rows, at_most = 10L) {
  shown <- paste(utils::head(rows, at_most), collapse = ", ")
  if (length(rows) > at_most) paste0(shown, ", ...") else shown
}
