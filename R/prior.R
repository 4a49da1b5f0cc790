# The prior file: nsets data sets drawn from R's generator, one line each, the
# mutation parameter and then the migration parameter, then any further
# parameter that was drawn (P of the generalized stepwise model, the gamma
# shapes of the per-locus variation).

distribution_choices <- c("uniform", "log-uniform")

# Every parameter column a prior (and so a reference table) may carry, in
# the order they are drawn; the first two are always there.
prior_parameters <- c("mutation", "migration", "gsm_p", "rate_shape", "gsm_shape")
extra_prior_parameters <- prior_parameters[-(1:2)]

generate.prior <- function(nsets, mutation, migration,
                           distribution = c("uniform", "log-uniform"),
                           file = NULL, gsm_p = NULL, rate_shape = NULL, gsm_shape = NULL) {
  call <- sys.call()
  check_given(missing_arguments(c("nsets", "mutation", "migration")), call)
  if (!is.null(file) && (!is.character(file) || length(file) != 1L || is.na(file) ||
                         !dir.exists(dirname(file)) || dir.exists(file))) {
    stop_argument("'file' must be NULL or the path of a file in an existing directory", call)
  }
  if (!is.null(file)) lock_timeout(call)
  distribution <- if (missing(distribution)) "uniform" else distribution
  prior <- draw_prior(nsets, mutation, migration, distribution, call,
                      extra = list(gsm_p = gsm_p, rate_shape = rate_shape,
                                   gsm_shape = gsm_shape))
  if (!is.null(file)) {
    write_run_files(dirname(file), stats::setNames(list(prior_lines(prior)), basename(file)),
                    result = prior, call = call)
  }
  if (is.null(file)) prior else invisible(prior)
}

# The draws come in a fixed order: all nsets mutation values first, then all
# nsets migration values, then (uniform, each when given) all nsets values of
# gsm_p, of rate_shape and of gsm_shape. Reproducing old tables depends on
# this order.
draw_prior <- function(nsets, mutation, migration, distribution, call, extra = list()) {
  draw_checked_prior(check_prior_draw(nsets, mutation, migration, distribution, call, extra),
                     call)
}

# What a draw needs, checked before anything is drawn: the number of data
# sets, the distributions, the sources of every parameter, and the memory of
# the prior (each column drawn into a vector of its own, then framed).
check_prior_draw <- function(nsets, mutation, migration, distribution, call, extra = list()) {
  nsets <- check_whole_number(nsets, "nsets", 0L, call)
  distribution <- check_distribution(distribution, call)
  check_parameter_source(mutation, "mutation", distribution[1], call)
  check_parameter_source(migration, "migration", distribution[2], call)
  extra <- extra[!vapply(extra, is.null, logical(1))]
  for (name in names(extra)) check_extra_source(extra[[name]], name, call)
  extra <- extra[intersect(extra_prior_parameters, names(extra))]
  check_memory(3 * 8 * as.double(nsets) * (2 + length(extra)),
               sprintf("a prior of %d data sets", nsets), call)
  list(nsets = nsets, mutation = mutation, migration = migration,
       distribution = distribution, extra = extra)
}

draw_checked_prior <- function(draw, call) {
  nsets <- draw$nsets
  mutation_values <- draw_parameter(nsets, draw$mutation, "mutation", draw$distribution[1], call)
  migration_values <- draw_parameter(nsets, draw$migration, "migration", draw$distribution[2],
                                     call)
  prior <- data.frame(mutation = mutation_values, migration = migration_values)
  for (name in names(draw$extra)) {
    values <- draw_parameter(nsets, draw$extra[[name]], name, "uniform", call)
    check_drawn_values(values, name, call)
    prior[[name]] <- values
  }
  prior
}

# P lies in [0, 1); a gamma shape is above 0 (Inf: no variation).
extra_parameter_rule <- c(
  gsm_p = "0 <= low <= high < 1",
  rate_shape = "0 < low <= high",
  gsm_shape = "0 < low <= high"
)

check_extra_source <- function(source, name, call) {
  if (is.function(source)) {
    return(invisible(TRUE))
  }
  ok <- is.numeric(source) && length(source) == 2L && all(is.finite(source)) &&
    source[1] <= source[2] && length(extra_values_bad(source, name)) == 0L
  if (!ok) {
    stop_argument(sprintf(paste0(
      "'%s' must be a range c(low, high) of finite numbers with %s, or a function of the ",
      "number of values to draw"
    ), name, extra_parameter_rule[[name]]), call)
  }
  invisible(TRUE)
}

# The positions of values of P or of a shape (a column of a prior, or what a
# function returned) outside their range.
extra_values_bad <- function(values, name) {
  if (name == "gsm_p") {
    which(is.na(values) | !(values >= 0 & values < 1))
  } else {
    which(is.na(values) | !(values > 0))
  }
}

extra_value_range <- c(gsm_p = "[0, 1)", rate_shape = "(0, Inf]", gsm_shape = "(0, Inf]")

check_drawn_values <- function(values, name, call) {
  bad <- extra_values_bad(values, name)
  if (length(bad) > 0L) {
    stop_argument(sprintf("the values drawn for '%s' must lie in %s; value %d is %s", name,
                          extra_value_range[[name]], bad[1], format(values[bad[1]])), call)
  }
  invisible(TRUE)
}

check_distribution <- function(distribution, call) {
  if (is.character(distribution) && length(distribution) %in% 1:2 &&
      all(distribution %in% distribution_choices)) {
    return(rep_len(distribution, 2L))
  }
  stop_argument(paste0(
    "'distribution' must be \"uniform\" or \"log-uniform\", or a vector of two of ",
    "these (for the mutation and the migration parameter)"
  ), call)
}

check_parameter_source <- function(source, name, distribution, call) {
  if (is.function(source)) {
    return(invisible(TRUE))
  }
  range_ok <- is.numeric(source) && length(source) == 2L && all(is.finite(source)) &&
    source[1] >= 0 && source[1] <= source[2]
  if (!range_ok) {
    stop_argument(sprintf(paste0(
      "'%s' must be a range c(low, high) of finite numbers with 0 <= low <= high, ",
      "or a function of the number of values to draw"
    ), name), call)
  }
  if (distribution == "log-uniform" && source[1] <= 0) {
    stop_argument(sprintf(
      "'%s' must have a positive lower bound for a log-uniform distribution", name
    ), call)
  }
  invisible(TRUE)
}

draw_parameter <- function(nsets, source, name, distribution, call, signed = FALSE) {
  if (is.function(source)) {
    values <- source(nsets)
    if (!is.numeric(values) || length(values) != nsets || !all(is.finite(values)) ||
        (!signed && any(values < 0))) {
      stop_argument(sprintf(
        "the function given as '%s' must return %d finite numbers%s",
        name, nsets, if (signed) "" else " of at least 0"
      ), call)
    }
    return(as.double(values))
  }
  if (distribution == "uniform") {
    return(stats::runif(nsets, source[1], source[2]))
  }
  exp(stats::runif(nsets, log(source[1]), log(source[2])))
}

# Seventeen significant digits are enough for the library's "%lf" to read
# back the very double that R drew. Further parameters follow the two in the
# order of prior_parameters.
prior_lines <- function(prior) {
  columns <- intersect(prior_parameters, names(prior))
  if (length(columns) == 2L) {
    return(sprintf("%.17g %.17g", prior$mutation, prior$migration))
  }
  do.call(paste, lapply(prior[columns], function(x) sprintf("%.17g", x)))
}

