# Reference tables that know how they were made. simulate_island_model() and
# simulate_scenarios() return a data frame of class "tarnwick_table" whose
# attribute "scenarios" holds, per scenario, the settings a new simulation
# needs (model, island, sample or design, mutation rule, shapes) and the
# prior it drew from, and whose attribute "tarnwick_version" the version that
# made it. abc_input() takes the prior bounds and scales from it and
# predictive_check() the settings to simulate with.

reference_table <- function(table, scenarios) {
  structure(table, class = c("tarnwick_table", "data.frame"), scenarios = scenarios,
            tarnwick_version = unname(getNamespaceVersion("Tarnwick")))
}

# The table of a run of simulate_island_model(), `run` (evaluated here), as a
# reference table of its one scenario; so are the rows that an error of the
# run carries (the computed result of a failed write, the rows completed
# before a failure).
island_model_table <- function(run, plan, args) {
  scenarios <- island_model_scenario(plan, args)
  tryCatch(reference_table(run, scenarios), tarnwick_error = function(e) {
    if (is.data.frame(e$result)) e$result <- reference_table(e$result, scenarios)
    if (is.data.frame(e$partial)) {
      # the engine computes the nine for sim_stats.out: the rows keep the
      # columns the call asked for
      unasked <- setdiff(c(stats_names, size_stats_names), plan$statistic_columns)
      e$partial <- reference_table(e$partial[setdiff(names(e$partial), unasked)], scenarios)
    }
    stop(e)
  })
}

# The settings as the call's plan resolved them (a design, or the demes,
# sizes and loci), and the prior ranges when the prior was drawn here.
# `args` is the frame of the call, whose arguments the plan has checked.
island_model_scenario <- function(plan, args) {
  arg <- function(name) get(name, envir = args, inherits = FALSE)
  design <- arg("design")
  sizes <- plan$sample$sizes
  sample <- if (is.null(design)) {
    list(nsampled = nrow(sizes), sample_size = sizes, nloci = ncol(sizes))
  } else {
    list(design = design)
  }
  # model "snp" refuses k_alleles, so its scenario does not carry it
  scenario <- c(list(model = plan$model, npop = plan$npop), sample,
                if (plan$model != "snp") list(k_alleles = as.integer(arg("k_alleles"))),
                list(branch_length = arg("branch_length")[1]),
                plan$shapes[!vapply(plan$shapes, is.null, logical(1))],
                list(size_stats = arg("size_stats"), statistics = arg("statistics")),
                if (plan$model == "snp") list(snp = plan$snp),
                if (!is.null(plan$source$draw)) eval(quote(list(...)), args))
  stats::setNames(list(scenario), plan$model)
}

table_scenarios <- function(table) {
  scenarios <- attr(table, "scenarios")
  if (is.list(scenarios)) scenarios else NULL
}

# The prior of every parameter column in every scenario: its distribution
# ("uniform", "log-uniform", "function", or "values" when the prior was given
# as a table of values) and, for ranges, its bounds.
table_priors <- function(table) {
  scenarios <- table_scenarios(table)
  rows <- lapply(names(scenarios), function(name) {
    scenario <- scenarios[[name]]
    distribution <- rep_len(if (is.null(scenario$distribution)) "uniform" else
      scenario$distribution, 2L)
    present <- intersect(table_parameter_names(table), names(table))
    if ("scenario" %in% names(table)) {
      own <- as.character(table$scenario) == name
      present <- present[vapply(present, function(p) !all(is.na(table[[p]][own])), logical(1))]
    }
    lapply(present, function(parameter) {
      source <- scenario[[parameter]]
      # A shape given as one number is a setting, not a column of the table.
      if (is.numeric(source) && length(source) == 2L) {
        kind <- if (parameter == "mutation") distribution[1] else
          if (parameter == "migration") distribution[2] else "uniform"
        data.frame(scenario = name, parameter = parameter, distribution = kind,
                   low = source[1], high = source[2])
      } else {
        data.frame(scenario = name, parameter = parameter,
                   distribution = if (is.function(source)) "function" else "values",
                   low = NA_real_, high = NA_real_)
      }
    })
  })
  rows <- unlist(rows, recursive = FALSE)
  if (length(rows) == 0L) {
    return(data.frame(scenario = character(), parameter = character(),
                      distribution = character(), low = numeric(), high = numeric()))
  }
  do.call(rbind, rows)
}

# Subsets and row binds keep the settings where they still describe the
# rows: the scenarios of a subset are those it still holds; tables bound
# together keep them only when they were made alike (or are tables of
# scenarios that agree on the scenarios they share).
`[.tarnwick_table` <- function(x, ...) {
  out <- NextMethod()
  if (!is.data.frame(out)) {
    return(out)
  }
  scenarios <- table_scenarios(x)
  if ("scenario" %in% names(x) && "scenario" %in% names(out)) {
    scenarios <- scenarios[names(scenarios) %in% as.character(out$scenario)]
  }
  if (!is.null(attr(x, "genotypes"))) {
    rows_selected <- nargs() >= 3L && !missing(..1)
    attr(out, "genotypes") <- if (rows_selected) selected_genotypes(x, ..1) else
      attr(x, "genotypes")
  }
  structure(out, class = class(x), scenarios = scenarios,
            tarnwick_version = attr(x, "tarnwick_version"))
}

# The genotypes of the rows x[i, ] selects, in their new order, `set`
# renumbered to name the rows of the subset (a row taken twice has its
# genotypes twice; a row that is NA has none).
selected_genotypes <- function(x, i) {
  genotypes <- attr(x, "genotypes")
  positions <- stats::setNames(seq_len(nrow(x)), row.names(x))
  rows <- unname(positions[i])
  by_set <- split(seq_len(nrow(genotypes)), factor(genotypes$set, levels = seq_len(nrow(x))))
  taken <- by_set[rows]
  out <- genotypes[unlist(taken, use.names = FALSE), , drop = FALSE]
  out$set <- rep(seq_along(rows), lengths(taken))
  rownames(out) <- NULL
  out
}

rbind.tarnwick_table <- function(..., deparse.level = 1) {
  pieces <- list(...)
  pieces <- pieces[!vapply(pieces, is.null, logical(1))]
  # rbind.data.frame would keep the first piece's genotypes as those of all
  # the rows; they are bound below instead, or left out.
  plain <- lapply(pieces, function(piece) {
    piece <- plain_data_frame(piece)
    attr(piece, "genotypes") <- NULL
    piece
  })
  out <- do.call(rbind, c(plain, list(deparse.level = deparse.level)))
  rownames(out) <- NULL
  attr(out, "genotypes") <- bound_genotypes(pieces)
  scenarios <- bound_scenarios(pieces)
  if (is.null(scenarios)) {
    return(out)
  }
  versions <- unique(unlist(lapply(pieces, attr, "tarnwick_version")))
  structure(out, class = c("tarnwick_table", "data.frame"), scenarios = scenarios,
            tarnwick_version = versions)
}

# The genotypes of bound tables: those of every piece in turn, their column
# `set` (the row of its piece) moved on by the rows of the pieces before, so
# that it names the row of the bound table, as the chunks of one run bound
# in order give the genotypes of the whole run. NULL unless every piece has
# genotypes of its own rows (not those of a plain data frame's subset, which
# keeps them all), as they would otherwise describe only some of the rows.
bound_genotypes <- function(pieces) {
  genotypes <- lapply(pieces, attr, "genotypes")
  own <- function(g, piece) {
    is.data.frame(g) && "set" %in% names(g) && all(g$set >= 1L & g$set <= nrow(piece))
  }
  if (length(pieces) == 0L || !all(mapply(own, genotypes, pieces))) {
    return(NULL)
  }
  offsets <- cumsum(c(0L, vapply(pieces, nrow, integer(1))))
  shifted <- lapply(seq_along(genotypes), function(k) {
    g <- genotypes[[k]]
    g$set <- g$set + offsets[k]
    g
  })
  out <- do.call(rbind, shifted)
  rownames(out) <- NULL
  out
}

bound_scenarios <- function(pieces) {
  if (!all(vapply(pieces, inherits, logical(1), "tarnwick_table"))) {
    return(NULL)
  }
  all_scenarios <- lapply(pieces, table_scenarios)
  first <- all_scenarios[[1]]
  if (all(vapply(all_scenarios, identical, logical(1), first))) {
    return(first)
  }
  labelled <- all(vapply(pieces, function(p) "scenario" %in% names(p), logical(1)))
  if (!labelled) {
    return(NULL)
  }
  merged <- list()
  for (scenarios in all_scenarios) {
    for (name in names(scenarios)) {
      if (!is.null(merged[[name]]) && !identical(merged[[name]], scenarios[[name]])) {
        return(NULL)
      }
      merged[[name]] <- scenarios[[name]]
    }
  }
  merged
}

plain_data_frame <- function(x) {
  if (!inherits(x, "tarnwick_table")) {
    return(x)
  }
  attr(x, "scenarios") <- NULL
  attr(x, "tarnwick_version") <- NULL
  class(x) <- "data.frame"
  x
}

as.data.frame.tarnwick_table <- function(x, ...) plain_data_frame(x)

# The columns alone; a list does not carry the table's settings.
as.list.tarnwick_table <- function(x, ...) as.list(plain_data_frame(x), ...)

# One line for the sample and the rules of a scenario, one for its prior.
describe_scenario <- function(scenario) {
  sizes <- if (!is.null(scenario$design)) scenario$design$sample_size else scenario$sample_size
  nsampled <- if (!is.null(scenario$design)) nrow(sizes) else
    if (!is.null(scenario$nsampled)) scenario$nsampled else NROW(sizes)
  # A demographic model has its demes, and its sampled demes, in itself (a
  # design may type fewer of them; a single size stands for all of them).
  model_demes <- inherits(scenario$demography, "tarnwick_demography")
  npop <- if (model_demes) length(scenario$demography$demes) else scenario$npop
  if (model_demes) nsampled <- length(scenario$demography$sampled)
  nloci <- if (!is.null(scenario$design)) ncol(sizes) else
    if (!is.null(scenario$nloci)) scenario$nloci else NCOL(sizes)
  typed <- sizes[sizes > 0]
  copies <- if (length(typed) > 0L && min(typed) != max(typed)) {
    sprintf("%d to %d", min(typed), max(typed))
  } else {
    format(typed[1])
  }
  rule <- if (is.null(scenario$branch_length)) "exact" else scenario$branch_length[1]
  model <- scenario$model
  if (identical(model, "kam")) {
    model <- sprintf("kam (%d alleles)", if (is.null(scenario$k_alleles)) 10L else
      scenario$k_alleles)
  }
  shapes <- c(
    if (!is.null(scenario$rate_shape) && length(scenario$rate_shape) == 1L)
      sprintf("rate shape %g", scenario$rate_shape),
    if (!is.null(scenario$gsm_shape) && length(scenario$gsm_shape) == 1L)
      sprintf("gsm shape %g", scenario$gsm_shape)
  )
  sprintf("model %s, %s rule%s; %s%d demes, %d sampled%s, %d loci, %s gene copies per deme and locus",
          model, rule, if (length(shapes) > 0L) paste0(", ", paste(shapes, collapse = ", ")) else "",
          if (model_demes) "demographic model of " else "",
          npop, nsampled, if (!is.null(scenario$design)) " (design)" else "", nloci,
          copies)
}

describe_priors <- function(priors) {
  if (nrow(priors) == 0L) {
    return("prior: not recorded")
  }
  paste0("prior: ", paste(ifelse(
    is.na(priors$low),
    sprintf("%s %s", priors$parameter, ifelse(priors$distribution == "values",
                                              "given as values", "drawn by a function")),
    sprintf("%s %s [%g, %g]", priors$parameter, priors$distribution, priors$low, priors$high)
  ), collapse = "; "))
}

table_description <- function(x) {
  scenarios <- table_scenarios(x)
  priors <- table_priors(x)
  counts <- if ("scenario" %in% names(x)) table(factor(as.character(x$scenario),
                                                       levels = names(scenarios)))
  lines <- character()
  for (name in names(scenarios)) {
    head <- if (is.null(counts)) "" else sprintf("scenario %s (%d rows): ", name, counts[[name]])
    lines <- c(lines, paste0("  ", head, describe_scenario(scenarios[[name]])),
               paste0("    ", describe_priors(priors[priors$scenario == name, ])))
  }
  lines
}

print.tarnwick_table <- function(x, n = 6L, ...) {
  version <- attr(x, "tarnwick_version")
  cat(sprintf("Reference table: %s rows, %d columns (Tarnwick %s)\n",
              format(nrow(x), big.mark = ","), ncol(x), paste(version, collapse = ", ")))
  cat(table_description(x), sep = "\n")
  shown <- plain_data_frame(x)
  if (nrow(shown) > n) {
    print(utils::head(shown, n), ...)
    cat(sprintf("  ... %s more rows (as.data.frame() prints them all)\n",
                format(nrow(shown) - n, big.mark = ",")))
  } else {
    print(shown, ...)
  }
  invisible(x)
}

# The settings, and for each column of parameters and statistics its range,
# median and the number of values that are not finite.
summary.tarnwick_table <- function(object, ...) {
  numeric <- names(object)[vapply(object, is.numeric, logical(1))]
  known <- table_parameter_names(object)
  columns <- do.call(rbind, lapply(numeric, function(name) {
    v <- object[[name]]
    finite <- v[is.finite(v)]
    has <- length(finite) > 0L
    data.frame(column = name,
               kind = if (name %in% known) "parameter" else "statistic",
               min = if (has) min(finite) else NA_real_,
               median = if (has) stats::median(finite) else NA_real_,
               max = if (has) max(finite) else NA_real_,
               not_finite = sum(!is.finite(v)))
  }))
  structure(list(rows = nrow(object), description = table_description(object),
                 priors = table_priors(object), columns = columns,
                 scenarios = if ("scenario" %in% names(object)) table(object$scenario),
                 version = attr(object, "tarnwick_version")),
            class = "summary.tarnwick_table")
}

print.summary.tarnwick_table <- function(x, digits = 4, ...) {
  cat(sprintf("Reference table: %s rows (Tarnwick %s)\n", format(x$rows, big.mark = ","),
              paste(x$version, collapse = ", ")))
  cat(x$description, sep = "\n")
  print(x$columns, digits = digits, row.names = FALSE)
  invisible(x)
}

# Each statistic against each parameter, one panel per pair, the parameter
# axis on the log scale where its prior is log-uniform. At most max_points
# rows are drawn, evenly spaced through the table (no random draw, so that
# plotting leaves R's random stream where it was). Returns the panels drawn
# (parameter, statistic, log axis) and the rows plotted.
plot.tarnwick_table <- function(x, parameters = NULL, statistics = NULL, max_points = 2000L,
                                ...) {
  call <- sys.call()
  known <- table_parameter_names(x)
  carried <- intersect(known, names(x))
  carried <- carried[!vapply(x[carried], function(v) all(is.na(v)), logical(1))]
  numeric <- names(x)[vapply(x, is.numeric, logical(1))]
  if (is.null(parameters)) parameters <- carried
  if (is.null(statistics)) statistics <- setdiff(numeric, known)
  if (!is.character(parameters) || length(parameters) == 0L ||
      !all(parameters %in% carried)) {
    stop_argument("'parameters' must name parameter columns of the table", call)
  }
  if (!is.character(statistics) || length(statistics) == 0L ||
      !all(statistics %in% setdiff(numeric, known))) {
    stop_argument("'statistics' must name statistic columns of the table", call)
  }
  max_points <- check_whole_number(max_points, "max_points", 1L, call)
  rows <- if (nrow(x) > max_points) unique(round(seq(1, nrow(x), length.out = max_points))) else
    seq_len(nrow(x))
  priors <- table_priors(x)
  logged <- vapply(parameters, function(p) {
    kinds <- priors$distribution[priors$parameter == p]
    length(kinds) > 0L && all(kinds == "log-uniform")
  }, logical(1))
  panels <- data.frame(parameter = rep(parameters, length(statistics)),
                       statistic = rep(statistics, each = length(parameters)))
  panels$log_x <- unname(logged[panels$parameter])
  colour <- if ("scenario" %in% names(x)) as.integer(factor(x$scenario[rows])) else 1L
  old <- graphics::par(mfrow = c(length(statistics), length(parameters)),
                       mar = c(4, 4, 1, 1))
  on.exit(graphics::par(old), add = TRUE)
  for (i in seq_len(nrow(panels))) {
    px <- x[[panels$parameter[i]]][rows]
    py <- x[[panels$statistic[i]]][rows]
    graphics::plot(px, py, log = if (panels$log_x[i]) "x" else "", pch = 20, cex = 0.4,
                   col = colour,
                   xlab = panels$parameter[i], ylab = panels$statistic[i])
  }
  invisible(list(panels = panels, rows = rows))
}
