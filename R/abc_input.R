# abc_input(): a reference table and an observed row turned into what the ABC
# packages take (parameters, statistics, target, model index), after the
# checks that they skip or get wrong: abc drops rows with NA silently, stops
# on statistics of zero variance, and matches target and statistics by
# position, not by name. Every problem found is reported; the user chooses
# between dropping what is unusable (with a message) and stopping.

abc_parameter_scales <- c("natural", "log10", "log")

abc_input <- function(table, observed, parameters = NULL, statistics = NULL,
                      scenario = NULL, scale = c("natural", "log10", "log"),
                      on_problem = c("drop", "stop")) {
  call <- sys.call()
  check_given(missing_arguments(c("table", "observed")), call)
  if (!is.data.frame(table) || nrow(table) == 0L) {
    stop_argument("'table' must be a data frame with at least one row (a reference table)",
                  call)
  }
  target_all <- abc_observed_values(observed, call)
  scale <- check_choice(scale, "scale", abc_parameter_scales, call, sep = ", ")
  on_problem <- check_choice(on_problem, "on_problem", c("drop", "stop"), call, sep = ", ")
  has_index <- "scenario" %in% names(table)

  rows <- seq_len(nrow(table))
  settings <- attr(table, "scenarios")
  if (!is.null(scenario)) {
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
    rows <- which(as.character(table$scenario) %in% scenario)
    if (!is.null(settings)) settings <- settings[intersect(names(settings), scenario)]
  }

  # By default every parameter column with a value in every row kept: a
  # scenario table whose scenarios differ in their parameters holds NA where
  # a scenario has none.
  carried <- intersect(prior_parameters, names(table))
  carried <- carried[!vapply(table[rows, carried, drop = FALSE], anyNA, logical(1))]
  parameters <- abc_check_columns(parameters, carried, table, "parameters", call)
  default_statistics <- setdiff(names(table)[vapply(table, is.numeric, logical(1))],
                                c(prior_parameters, parameters, "scenario"))
  statistics <- abc_check_columns(statistics, default_statistics, table, "statistics", call)
  if (length(statistics) == 0L) {
    stop_argument("'table' holds no numeric column of statistics", call)
  }
  if (length(intersect(parameters, statistics)) > 0L) {
    stop_argument("a column cannot be both one of 'parameters' and one of 'statistics'", call)
  }

  problems <- list()
  # A statistic can only be compared where the observed row has a value.
  absent <- setdiff(statistics, names(target_all))
  not_finite <- intersect(statistics, names(target_all)[!is.finite(target_all)])
  unused_target <- setdiff(names(target_all), c(statistics, parameters, "scenario"))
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

  # Rows whose parameters or statistics are NaN or infinite (for example F_ST
  # of a data set whose loci are all monomorphic, 0/0).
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
  if (scale != "natural") {
    not_positive <- rows[rowSums(as.matrix(table[rows, parameters, drop = FALSE]) <= 0) > 0L]
    if (length(not_positive) > 0L) {
      stop_argument(sprintf(
        "'scale' is \"%s\" but %d row%s of 'table' hold%s a parameter of 0 or less: row%s %s",
        scale, length(not_positive), abc_plural(length(not_positive)),
        if (length(not_positive) == 1L) "s" else "", abc_plural(length(not_positive)),
        abc_describe_rows(not_positive)
      ), call)
    }
  }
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
  kept_statistics <- setdiff(kept_statistics, constant)

  if (length(problems) > 0L) {
    if (on_problem == "stop") {
      stop_tarnwick(paste0(
        "the reference table cannot be used as it is:\n",
        paste0("  ", unlist(problems), collapse = "\n"),
        "\nUse on_problem = \"drop\" to leave these out."
      ), call, problems = problems)
    }
    message(paste0("abc_input() left out:\n", paste0("  ", unlist(problems), collapse = "\n")))
  }
  if (length(kept_statistics) == 0L) {
    stop_tarnwick("no statistic is left to compare with the observed row", call)
  }

  param <- table[rows, parameters, drop = FALSE]
  param[] <- lapply(param, abc_to_scale, scale = scale)
  rownames(param) <- NULL
  sumstat <- table[rows, kept_statistics, drop = FALSE]
  rownames(sumstat) <- NULL
  # abc's postpr() takes the model index only as a character vector; abcrf
  # wants a factor in a data frame with the statistics.
  index <- if (has_index) as.character(table$scenario[rows]) else NULL
  data <- if (has_index) {
    cbind(data.frame(scenario = droplevels(factor(table$scenario[rows]))), sumstat)
  }
  structure(list(
    param = param,
    sumstat = sumstat,
    target = target_all[kept_statistics],
    index = index,
    data = data,
    bounds = abc_prior_bounds(settings, parameters, scale),
    scale = scale,
    rows = rows,
    dropped = list(rows = bad_rows, statistics = setdiff(statistics, kept_statistics),
                   absent = absent, not_finite = not_finite, constant = constant),
    observed = target_all,
    unused = unused_target,
    scenarios = settings
  ), class = "abc_input")
}

print.abc_input <- function(x, ...) {
  cat(sprintf("ABC input: %d simulations, %d parameter%s (%s scale), %d statistic%s\n",
              nrow(x$sumstat), ncol(x$param), abc_plural(ncol(x$param)), x$scale,
              ncol(x$sumstat), abc_plural(ncol(x$sumstat))))
  cat("  parameters:", paste(names(x$param), collapse = ", "), "\n")
  cat("  statistics:", paste(names(x$sumstat), collapse = ", "), "\n")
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

# The bounds of the prior of each parameter on the estimation scale, for
# abc's logit transform: the union of the scenarios' ranges. Unknown when the
# table does not carry its scenarios or a prior is given as a function.
abc_prior_bounds <- function(settings, parameters, scale) {
  if (is.null(settings) || length(settings) == 0L) {
    return(NULL)
  }
  bounds <- matrix(NA_real_, nrow = length(parameters), ncol = 2L,
                   dimnames = list(parameters, c("low", "high")))
  for (parameter in parameters) {
    ranges <- lapply(settings, `[[`, parameter)
    if (!all(vapply(ranges, function(r) is.numeric(r) && length(r) == 2L, logical(1)))) {
      return(NULL)
    }
    bounds[parameter, ] <- abc_to_scale(range(unlist(ranges)), scale)
  }
  if (any(!is.finite(bounds))) NULL else bounds
}

abc_to_scale <- function(x, scale) {
  switch(scale, natural = x, log10 = log10(x), log = log(x))
}

abc_from_scale <- function(x, scale) {
  switch(scale, natural = x, log10 = 10^x, log = exp(x))
}

abc_plural <- function(n) if (n == 1L) "" else "s"

abc_describe_rows <- function(rows, at_most = 10L) {
  shown <- paste(utils::head(rows, at_most), collapse = ", ")
  if (length(rows) > at_most) paste0(shown, ", ...") else shown
}
