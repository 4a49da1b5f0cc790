# simulate_demography(): the statistics table of a prior under a demographic
# model (demography()), through the table engine and the chunk, stream and
# file machinery of simulate_island_model().

event_codes <- c(size_change = 0L, growth = 1L, migration_change = 2L, merge_demes = 3L,
                 admixture = 4L, linear_growth = 5L)

# The model as the engine's vectors (src/entry/demography_glue.cpp reads
# them in this order), with a row of parameter values per row of `prior`.
# Indices count from 0; a value is a coefficient and a parameter index (-1:
# none).
model_arrays <- function(model, prior) {
  if (is.null(model)) return(NULL)
  parameters <- model$parameters
  encode <- function(values, share = rep(1, length(values))) {
    list(
      coefficient = as.double(mapply(function(v, s) if (is.character(v)) s else v * s,
                                     values, share, USE.NAMES = FALSE)),
      parameter = as.integer(vapply(values, function(v) {
        if (is.character(v)) match(v, parameters) - 1L else -1L
      }, 0L))
    )
  }
  sets <- c(list(model$resolved_migration),
            lapply(Filter(function(e) e$type == "migration_change", model$events),
                   function(e) e$resolved))
  pair_rows <- list()
  kind <- first <- count <- integer()
  island <- list()
  for (set in sets) {
    pairs <- if (set$kind == "pairs") set$pairs else list()
    # By deme of origin, as the engine walks them.
    pairs <- pairs[order(vapply(pairs, function(p) p$from, 0), vapply(pairs, function(p) p$to, 0))]
    first <- c(first, length(pair_rows))
    count <- c(count, length(pairs))
    kind <- c(kind, if (set$kind == "island") 1L else 0L)
    island <- c(island, list(if (set$kind == "island") set$rate else 0))
    pair_rows <- c(pair_rows, pairs)
  }
  pair_values <- encode(lapply(pair_rows, `[[`, "value"),
                        vapply(pair_rows, function(p) p$share, 0))
  island_values <- encode(island)
  demes <- model$demes
  deme_index <- function(name) if (is.null(name)) -1L else match(name, demes) - 1L
  migration_index <- 0L
  events <- lapply(model$events, function(e) {
    value <- switch(e$type, size_change = e$size, growth = , linear_growth = e$rate,
                    admixture = e$proportion, 0)
    set <- -1L
    if (e$type == "migration_change") {
      migration_index <<- migration_index + 1L
      set <- migration_index
    }
    list(type = event_codes[[e$type]], time = e$time,
         deme = deme_index(if (is.null(e$deme)) e$from else e$deme),
         other = deme_index(e$to), value = value, set = set)
  })
  times <- encode(lapply(events, `[[`, "time"))
  values <- encode(lapply(events, `[[`, "value"))
  sizes <- encode(unname(model$sizes))
  parameter_matrix <- matrix(0, nrow(prior), length(parameters))
  for (j in seq_along(parameters)) parameter_matrix[, j] <- as.double(prior[[parameters[j]]])
  list(
    length(demes),
    as.integer(match(model$sampled, demes) - 1L),
    sizes$coefficient, sizes$parameter,
    as.integer(vapply(pair_rows, function(p) p$from, 0) - 1L),
    as.integer(vapply(pair_rows, function(p) p$to, 0) - 1L),
    pair_values$coefficient, pair_values$parameter,
    kind, island_values$coefficient, island_values$parameter,
    as.integer(first), as.integer(count),
    as.integer(vapply(events, `[[`, 0L, "type")),
    times$coefficient, times$parameter,
    as.integer(vapply(events, `[[`, 0L, "deme")),
    as.integer(vapply(events, `[[`, 0L, "other")),
    values$coefficient, values$parameter,
    as.integer(vapply(events, `[[`, 0L, "set")),
    parameter_matrix
  )
}

# The parameter columns of a reference table: the island's, and those of
# the demographic models that its scenarios give.
table_parameter_names <- function(table) {
  scenarios <- table_scenarios(table)
  modelled <- unlist(lapply(scenarios, function(s) {
    if (inherits(s$demography, "tarnwick_demography")) s$demography$parameters
  }))
  unique(c(prior_parameters, modelled))
}

# The prior file of a demography table: the mutation parameter, then the
# model's parameters, then any further parameter drawn.
demography_prior_lines <- function(prior, model) {
  columns <- c("mutation", model$parameters, intersect(extra_prior_parameters, names(prior)))
  do.call(paste, lapply(prior[columns], function(x) sprintf("%.17g", x)))
}

# The sample sizes of a model by deme name: a named vector (one number per
# sampled deme, the same at every locus), a matrix of sampled demes x loci
# (rows named after the demes, or in the model's order of sampled demes), or
# one number for every sampled deme. Returns the integer matrix in the
# model's order of sampled demes.
demography_sample_sizes <- function(sample_size, model, nloci, call) {
  sampled <- model$sampled
  named <- if (is.matrix(sample_size)) rownames(sample_size) else names(sample_size)
  if (!is.null(named)) {
    twice <- named[duplicated(named)]
    if (length(twice) > 0L) {
      stop_argument(sprintf("'sample_size' names deme '%s' more than once", twice[1]), call)
    }
    unknown <- setdiff(named, sampled)
    missing <- setdiff(sampled, named)
    if (length(unknown) > 0L) {
      stop_argument(sprintf("'sample_size' names '%s', which is no sampled deme of the model",
                            unknown[1]), call)
    }
    if (length(missing) > 0L) {
      stop_argument(sprintf("'sample_size' gives no size for sampled deme '%s'", missing[1]),
                    call)
    }
    sample_size <- if (is.matrix(sample_size)) sample_size[sampled, , drop = FALSE] else
      sample_size[sampled]
  }
  sample_plan(unname(sample_size), length(sampled), nloci, call)$sizes
}

# A design's demes matched to the model's sampled demes by name.
demography_design_sizes <- function(design, model, call) {
  sample <- design_settings(design, .Machine$integer.max, call)
  n <- sample$sample_size
  unknown <- setdiff(rownames(n), model$sampled)
  if (length(unknown) > 0L) {
    stop_argument(sprintf(paste0(
      "'design' has deme '%s', which is no sampled deme of the model (sampled: %s)"),
      unknown[1], paste(model$sampled, collapse = ", ")), call)
  }
  sizes <- matrix(0L, length(model$sampled), ncol(n),
                  dimnames = list(model$sampled, colnames(n)))
  sizes[rownames(n), ] <- n
  sample_plan(unname(sizes), length(model$sampled), ncol(n), call)$sizes
}

# A prior for a model: a data frame with a column 'mutation' and one column
# per parameter of the model (further columns gsm_p, rate_shape and
# gsm_shape as for simulate_island_model()), or a number of data sets to
# draw, uniformly, from ranges c(low, high) (or functions of the number of
# values) given in `...` for 'mutation', each parameter and gsm_p.
demography_prior <- function(prior, model, draw, shape_ranges, call) {
  if (is_whole_number(prior)) {
    return(draw_demography_prior(prior, model, draw, shape_ranges, call))
  }
  given_demography_prior(prior, model, draw, call)
}

given_demography_prior <- function(prior, model, draw, call) {
  parameters <- model$parameters
  if (length(draw) > 0L) {
    stop_argument("arguments in '...' are used only when 'prior' is a number of data sets",
                  call)
  }
  if (!is.data.frame(prior)) {
    stop_argument(paste0("'prior' must be a data frame with a column 'mutation' and one per ",
                         "parameter of the model, or a number of data sets"), call)
  }
  wanted <- c("mutation", parameters)
  missing <- setdiff(wanted, names(prior))
  if (length(missing) > 0L) {
    stop_argument(sprintf("'prior' has no column '%s' (a parameter of the model)", missing[1]),
                  call)
  }
  kept <- data.frame(row.names = seq_len(nrow(prior)))
  for (name in c(wanted, intersect(extra_prior_parameters, names(prior)))) {
    if (!is.numeric(prior[[name]])) {
      stop_argument(sprintf("column '%s' of 'prior' must be numeric", name), call)
    }
    kept[[name]] <- as.double(prior[[name]])
  }
  rownames(kept) <- NULL
  # A condition that is NA (a value missing) is left to the check of each
  # value, which names the parameter.
  broken <- broken_conditions(model$conditions, kept, unknown_breaks = FALSE)
  if (any(!is.na(broken))) {
    row <- which(!is.na(broken))[1]
    stop_argument(sprintf("row %d of 'prior' breaks condition \"%s\"", row, broken[row]), call)
  }
  kept
}

# Drawn column by column in the order mutation, the model's parameters, then
# gsm_p and the shape ranges. Rows that break a condition are drawn again,
# all their columns in the same order, until every row holds them: a fixed
# sequence of draws, so the same seed gives the same table.
draw_demography_prior <- function(nsets, model, draw, shape_ranges, call) {
  nsets <- check_whole_number(nsets, "prior", 0L, call)
  parameters <- model$parameters
  allowed <- c("mutation", parameters, "gsm_p")
  passed <- names(draw)
  if (length(draw) > 0L && (is.null(passed) || any(passed == "") || !all(passed %in% allowed))) {
    stop_argument(sprintf(paste0("the arguments in '...' must be named after the parameters ",
                                 "to draw: %s"), paste0("'", allowed, "'", collapse = ", ")),
                  call)
  }
  missing <- setdiff(c("mutation", parameters), passed)
  if (length(missing) > 0L) {
    stop_argument(sprintf(paste0("when 'prior' is a number of data sets, a range for '%s' ",
                                 "must be given in '...' to draw it"), missing[1]), call)
  }
  sources <- c(draw[c("mutation", parameters)], draw["gsm_p"][!is.null(draw$gsm_p)],
               shape_ranges[!vapply(shape_ranges, is.null, logical(1))])
  # A range must lie within the rules of its parameter's roles; only a
  # parameter that is nothing but growth rates may be negative.
  roles <- c(list(list(name = "mutation", rule = "nonnegative", what = "mutation parameter")),
             parameter_roles(model))
  signed <- character()
  for (name in names(sources)) {
    if (name %in% extra_prior_parameters) {
      check_extra_source(sources[[name]], name, call)
      next
    }
    check_draw_range(sources[[name]], name, call)
    mine <- Filter(function(r) r$name == name, roles)
    rules <- vapply(mine, `[[`, "", "rule")
    if (all(rules == "finite")) {
      signed <- c(signed, name)
      next
    }
    range <- sources[[name]]
    proportion <- "proportion" %in% rules
    if (is.numeric(range) && (range[1] < 0 || (proportion && range[2] > 1))) {
      role <- mine[[which(rules != "finite")[1]]]
      stop_argument(sprintf(paste0(
        "'%s' (the %s) must be a range c(low, high) of finite numbers with 0 <= low <= high%s, ",
        "or a function of the number of values to draw"), name, role$what,
        if (proportion) " <= 1" else ""), call)
    }
  }
  draw_rows <- function(n) {
    rows <- data.frame(row.names = seq_len(n))
    for (name in names(sources)) {
      rows[[name]] <- draw_parameter(n, sources[[name]], name, "uniform", call,
                                     signed = name %in% signed)
    }
    rownames(rows) <- NULL
    rows
  }
  prior <- draw_rows(nsets)
  drawn <- nsets
  for (round in seq_len(10000L)) {
    broken <- which(!is.na(broken_conditions(model$conditions, prior)))
    if (length(broken) == 0L) return(prior)
    # Conditions that no row has met in a million draws cannot be met (or
    # so rarely that the rounds above would end without them): said at
    # once, not after ten thousand rounds of a whole table.
    if (length(broken) == nsets && drawn >= 1e6) {
      stop_argument(sprintf(paste0(
        "the conditions of the model (%s) hold too rarely under the ranges given: no row ",
        "held them in %.0f draws"), paste(model$conditions, collapse = "; "), drawn), call)
    }
    prior[broken, ] <- draw_rows(length(broken))
    drawn <- drawn + length(broken)
  }
  stop_argument(sprintf(paste0("the conditions of the model (%s) hold too rarely under the ",
                               "ranges given: rows still break them after 10000 draws"),
                        paste(model$conditions, collapse = "; ")), call)
}

# A range of a model parameter: c(low, high) finite with low <= high (a
# growth rate may be negative), or a function of the number of values.
check_draw_range <- function(source, name, call) {
  if (is.function(source)) return(invisible(TRUE))
  if (!(is.numeric(source) && length(source) == 2L && all(is.finite(source)) &&
        source[1] <= source[2])) {
    stop_argument(sprintf(paste0("'%s' must be a range c(low, high) of finite numbers with ",
                                 "low <= high, or a function of the number of values to draw"),
                          name), call)
  }
  invisible(TRUE)
}

# The roles a parameter plays in a model (each with the rule its values obey).
parameter_roles <- function(model) {
  roles <- list()
  add <- function(value, rule, what) {
    if (is.character(value)) roles[[length(roles) + 1L]] <<- list(name = value, rule = rule,
                                                                  what = what)
  }
  for (d in model$demes) add(model$sizes[[d]], "positive", sprintf("size of deme '%s'", d))
  add_migration <- function(resolved, what) {
    for (v in migration_values(resolved)) add(v, "nonnegative", what)
  }
  add_migration(model$resolved_migration, "migration rate")
  for (i in seq_along(model$events)) {
    e <- model$events[[i]]
    label <- sprintf("%s of event %d (%s)", "%s", i, e$type)
    add(e$time, "nonnegative", sprintf(label, "time"))
    if (!is.null(e$size)) add(e$size, "positive", sprintf(label, "size"))
    if (!is.null(e$rate)) add(e$rate, "finite", sprintf(label, "growth rate"))
    if (!is.null(e$proportion)) add(e$proportion, "proportion", sprintf(label, "proportion"))
    if (e$type == "migration_change") add_migration(e$resolved, sprintf(label, "migration rate"))
  }
  roles
}

# The model with the values of one row of the prior in place of its
# parameters.
model_with_values <- function(model, values) {
  put <- function(v) if (is.character(v)) values[[v]] else v
  put_migration <- function(resolved) {
    if (resolved$kind == "island") {
      resolved$rate <- put(resolved$rate)
    } else {
      resolved$pairs <- lapply(resolved$pairs, function(p) {
        p$value <- put(p$value)
        p
      })
    }
    resolved
  }
  model$sizes <- lapply(model$sizes, put)
  model$resolved_migration <- put_migration(model$resolved_migration)
  model$events <- lapply(model$events, function(e) {
    for (field in intersect(c("time", "size", "rate", "proportion"), names(e))) {
      e[[field]] <- put(e[[field]])
    }
    if (e$type == "migration_change") e$resolved <- put_migration(e$resolved)
    e
  })
  model
}

# Which values break the rule of a parameter's role, and the rules in words.
breaks_rule <- function(x, rule) {
  switch(rule,
    positive = !is.finite(x) | x <= 0,
    nonnegative = !is.finite(x) | x < 0,
    finite = !is.finite(x),
    proportion = is.na(x) | x < 0 | x > 1
  )
}

rule_words <- c(positive = "a finite number above 0", nonnegative = "a finite number of at least 0",
                finite = "a finite number", proportion = "a number between 0 and 1")

# The first role of `roles` whose parameter has values in `values` (a list or
# data frame by parameter name) that break its rule: the role, the positions
# of those values and the first of them; NULL when none does.
first_rule_break <- function(values, roles) {
  for (role in roles) {
    bad <- which(breaks_rule(values[[role$name]], role$rule))
    if (length(bad) > 0L) {
      return(list(role = role, bad = bad, value = values[[role$name]][bad[1]]))
    }
  }
  NULL
}

# Every row's values checked before anything runs: each value against the
# rule of its role, then, for each distinct order of the event times, each
# pattern of zero rates, of pulses of proportion 1 and of sampled demes
# merged at time 0 among the rows, the merges and whether the lineages can
# meet, with a row of that kind (the first).
check_demography_rows <- function(prior, model, lineages, max_events, call) {
  if (nrow(prior) == 0L) return(invisible(TRUE))
  for (name in c("mutation")) {
    bad <- which(!is.finite(prior[[name]]) | prior[[name]] < 0)
    if (length(bad) > 0L) {
      stop_argument(sprintf("row %d of 'prior': the mutation parameter must be a finite number of at least 0",
                            bad[1]), call)
    }
  }
  roles <- parameter_roles(model)
  hit <- first_rule_break(prior, roles)
  if (!is.null(hit)) {
    stop_argument(sprintf("row %d of 'prior': parameter '%s' (the %s) must be %s; it is %s",
                          hit$bad[1], hit$role$name, hit$role$what, rule_words[[hit$role$rule]],
                          format(hit$value)), call)
  }
  timed <- Filter(function(e) is.character(e$time), model$events)
  rates <- unique(unlist(lapply(roles, function(r) {
    if (r$rule %in% c("nonnegative", "proportion") && !startsWith(r$what, "time")) r$name
  })))
  parts <- lapply(rates, function(r) prior[[r]] == 0)
  # A pulse of proportion 1 empties its deme: a kind of row of its own.
  proportions <- unique(unlist(lapply(roles, function(r) if (r$rule == "proportion") r$name)))
  parts <- c(parts, lapply(proportions, function(r) prior[[r]] == 1))
  if (length(timed) > 0L) {
    times <- vapply(model$events, function(e) {
      if (is.character(e$time)) prior[[e$time]] else rep(e$time, nrow(prior))
    }, double(nrow(prior)))
    times <- matrix(times, nrow = nrow(prior))
    parts <- c(parts, list(apply(times, 1L, function(t) paste(order(t), collapse = ","))))
    # A sampled deme that ends at time 0 ends before its sample: a time of
    # 0 is a kind of row of its own.
    for (e in timed) {
      if (e$type == "merge_demes" && e$from %in% model$sampled) {
        parts <- c(parts, list(prior[[e$time]] == 0))
      }
    }
  }
  keys <- if (length(parts) > 0L) do.call(paste, parts) else rep("", nrow(prior))
  for (row in which(!duplicated(keys))) {
    values <- as.list(prior[row, model$parameters, drop = FALSE])
    resolved <- model_with_values(model, values)
    tryCatch({
      check_event_order(resolved, call)
      check_lineages_meet(resolved, call)
    }, tarnwick_error = function(e) {
      stop_argument(sprintf("row %d of 'prior': %s", row, conditionMessage(e)), call)
    })
  }
  # Sizes under growth depend on the values, not only on the order of the
  # times: every row is checked, the rows of one order together.
  growing <- any(vapply(model$events, function(e) e$type %in% c("growth", "linear_growth"),
                        logical(1)))
  faults <- list()
  for (rows in if (growing) split(seq_along(keys), keys) else list()) {
    values <- as.list(prior[rows, model$parameters, drop = FALSE])
    first <- model_with_values(model, lapply(values, `[`, 1L))
    fault <- check_deme_sizes(model_with_values(model, values), call, rows,
                                events_in_time_order(first))
    if (!is.null(fault)) faults[[length(faults) + 1L]] <- fault
  }
  if (length(faults) > 0L) {
    stop_argument(faults[[which.min(vapply(faults, function(f) f$row, 0))]]$message, call)
  }
  worst <- lapply(model$parameters, function(p) max(prior[[p]]))
  names(worst) <- model$parameters
  check_expected_events(model, lineages, call, worst, max_events)
  invisible(TRUE)
}

simulate_demography <- function(prior, demography, model, sample_size, nloci, dir = NULL,
                                progress = interactive(), cl = NULL, chunks = NULL,
                                chunk = NULL, branch_length = c("exact", "truncated"),
                                k_alleles = 10L, genotypes = FALSE, design = NULL,
                                rate_shape = NULL, gsm_shape = NULL, size_stats = FALSE,
                                statistics = "island", snp = NULL, ...) {
  call <- sys.call()
  plan <- demography_plan(environment(), call)
  run <- run_demography(plan, call)
  scenarios <- stats::setNames(list(demography_scenario(plan, environment())), plan$model)
  tryCatch(reference_table(run, scenarios), tarnwick_error = function(e) {
    if (is.data.frame(e$result)) e$result <- reference_table(e$result, scenarios)
    if (is.data.frame(e$partial)) e$partial <- reference_table(e$partial, scenarios)
    stop(e)
  })
}

# A function with the arguments of simulate_demography() that returns the
# checked plan of such a call (a scenario of simulate_scenarios()).
demography_planner <- function(call) {
  planner <- simulate_demography
  body(planner) <- bquote(demography_plan(environment(), quote(.(call))))
  planner
}

# Every argument of a call of simulate_demography() (its frame `args`)
# checked, with nothing drawn: the plan that run_demography() carries out.
demography_plan <- function(args, call) {
  given <- function(name) !eval(call("missing", as.name(name)), args)
  arg <- function(name) get(name, envir = args, inherits = FALSE)
  design <- arg("design")
  required <- c("prior", "demography", "model",
                if (is.null(design)) "sample_size",
                if (is.null(design) && !(given("sample_size") && is.matrix(arg("sample_size"))))
                  "nloci")
  check_given(required[!vapply(required, given, logical(1))], call)
  demography <- arg("demography")
  if (!inherits(demography, "tarnwick_demography")) {
    stop_argument("'demography' must be a model made by demography()", call)
  }
  model <- arg("model")
  if (!is.character(model) || length(model) != 1L || !(model %in% model_names)) {
    stop_argument("'model' must be one of \"iam\", \"kam\", \"smm\", \"gsm\" or \"snp\"", call)
  }
  if (!is.null(design)) {
    if (given("sample_size") || given("nloci")) {
      stop_argument("'design' gives the sample: leave out 'sample_size' and 'nloci'", call)
    }
    sizes <- demography_design_sizes(design, demography, call)
  } else {
    sample_size <- arg("sample_size")
    nloci <- if (given("nloci")) arg("nloci") else ncol(sample_size)
    nloci <- check_whole_number(nloci, "nloci", 1L, call)
    sizes <- demography_sample_sizes(sample_size, demography, nloci, call)
  }
  sample <- sample_from_sizes(sizes, call)
  run <- run_settings(arg, call)
  chosen <- statistics_settings(args, given, model, run, demography$sampled, call)
  statistics <- chosen$statistics
  statistic_columns <- chosen$columns
  prior <- arg("prior")
  drawn <- is_whole_number(prior)
  shapes <- shape_settings(arg, model, drawn, call)
  draw <- prior_ranges_given(args, model, call)
  clash <- intersect(demography$parameters,
                     c("mutation", extra_prior_parameters, "scenario", statistic_columns))
  if (length(clash) > 0L) {
    stop_argument(sprintf("the model's parameter '%s' has the name of a column of the table",
                          clash[1]), call)
  }
  if (!drawn) given_demography_prior(prior, demography, draw, call)
  settings <- table_settings(model, length(demography$demes), sample$sizes, chosen$snp,
                             statistics, demography$sampled, run)
  settings$demography <- demography
  for (name in names(shapes)) if (length(shapes[[name]]) == 1L) settings[[name]] <- shapes[[name]]
  nsets <- if (drawn) check_whole_number(prior, "prior", 0L, call) else nrow(prior)
  extra_columns <- if (drawn) {
    c(intersect(names(draw), "gsm_p"), names(shapes)[lengths(shapes) == 2L])
  } else {
    intersect(extra_prior_parameters, names(prior))
  }
  # The table is checked whole before the prior is drawn.
  check_table_memory(nsets, c("mutation", demography$parameters, extra_columns), model,
                     statistic_columns, if (run$genotypes) sum(sample$genes) else 0, call)
  if (is.null(run$chunks)) run$chunks <- default_chunks(run$cl, run$progress)
  list(model = model, demography = demography, sample = sample, prior = prior, draw = draw,
       shapes = shapes, settings = settings, dir = run$dir, progress = run$progress,
       cl = run$cl, chunks = run$chunks, chunk = run$chunk, genotypes = run$genotypes,
       max_events = run$max_events, statistic_columns = statistic_columns, snp = chosen$snp)
}

# The prior is drawn only once every argument has passed, so that a refused
# call leaves R's random stream where it was; every row is checked before
# the first one runs.
run_demography <- function(plan, call) {
  shape_ranges <- lapply(plan$shapes, function(shape) if (length(shape) == 2L) shape)
  prior <- demography_prior(plan$prior, plan$demography, plan$draw, shape_ranges, call)
  check_demography_rows(prior, plan$demography, max(plan$sample$genes), plan$max_events, call)
  check_model_columns(names(prior), plan$model, plan$shapes, call)
  check_model_values(prior, plan$shapes, call)
  nsets <- nrow(prior)
  ranges <- chunk_ranges(nsets, plan$chunks)
  cl <- if (nsets == 0L) NULL else plan$cl
  table <- with_local_cluster(cl, function(cl) {
    run_chunks(prior, plan$settings, ranges, cl, plan$chunk, plan$progress, call)
  })
  if (!is.null(plan$chunk)) prior <- prior[array_chunk_rows(plan$chunk, ranges), , drop = FALSE]
  result <- cbind(prior, as.data.frame(table$stats[, plan$statistic_columns, drop = FALSE]))
  rownames(result) <- NULL
  if (plan$genotypes) attr(result, "genotypes") <- table$genotypes
  if (!is.null(plan$dir)) {
    # SNP loci have no table of the nine statistics to write.
    files <- list("prior_val.in" = demography_prior_lines(prior, plan$demography))
    if (is.null(plan$snp)) {
      files[["sim_stats.out"]] <- format_stats_table(table$stats[, stats_names, drop = FALSE])
    }
    write_run_files(plan$dir, files, result = result, call = call,
                    absent = stale_tables(!is.null(plan$snp)))
  }
  result
}

# The settings of the table for a new simulation (predictive checks, more
# rows), as the plan resolved them.
demography_scenario <- function(plan, args) {
  arg <- function(name) get(name, envir = args, inherits = FALSE)
  sizes <- plan$sample$sizes
  c(list(model = plan$model, demography = plan$demography, sample_size = sizes,
         nloci = ncol(sizes)),
    if (is.null(plan$snp)) {
      list(k_alleles = as.integer(arg("k_alleles")), branch_length = arg("branch_length")[1])
    } else {
      list(snp = plan$snp)
    },
    plan$shapes[!vapply(plan$shapes, is.null, logical(1))],
    list(size_stats = arg("size_stats"), statistics = arg("statistics")),
    if (is_whole_number(plan$prior)) plan$draw)
}
