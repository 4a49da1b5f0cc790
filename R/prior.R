# The prior file: nsets data sets drawn from R's generator, one line each, the
# mutation parameter and then the migration parameter.

distribution_choices <- c("uniform", "log-uniform")

generate.prior <- function(nsets, mutation, migration,
                           distribution = c("uniform", "log-uniform"),
                           file = NULL) {
  call <- sys.call()
  if (!is.null(file) && (!is.character(file) || length(file) != 1L || is.na(file) ||
                         !dir.exists(dirname(file)) || dir.exists(file))) {
    stop_argument("'file' must be NULL or the path of a file in an existing directory", call)
  }
  distribution <- if (missing(distribution)) "uniform" else distribution
  prior <- draw_prior(nsets, mutation, migration, distribution, call)
  if (!is.null(file)) {
    write_run_files(dirname(file), stats::setNames(list(prior_lines(prior)), basename(file)),
                    result = prior, call = call)
  }
  if (is.null(file)) prior else invisible(prior)
}

# The draws come in a fixed order: all nsets mutation values first, then all
# nsets migration values. Reproducing old tables depends on this order.
draw_prior <- function(nsets, mutation, migration, distribution, call) {
  nsets <- check_whole_number(nsets, "nsets", 0L, call)
  distribution <- check_distribution(distribution, call)
  check_parameter_source(mutation, "mutation", distribution[1], call)
  check_parameter_source(migration, "migration", distribution[2], call)
  mutation_values <- draw_parameter(nsets, mutation, "mutation", distribution[1], call)
  migration_values <- draw_parameter(nsets, migration, "migration", distribution[2], call)
  data.frame(mutation = mutation_values, migration = migration_values)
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

draw_parameter <- function(nsets, source, name, distribution, call) {
  if (is.function(source)) {
    values <- source(nsets)
    if (!is.numeric(values) || length(values) != nsets || !all(is.finite(values)) ||
        any(values < 0)) {
      stop_argument(sprintf(
        "the function given as '%s' must return %d finite numbers of at least 0",
        name, nsets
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
# back the very double that R drew.
prior_lines <- function(prior) sprintf("%.17g %.17g", prior$mutation, prior$migration)
