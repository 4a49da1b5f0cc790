# simulate_scenarios(): one reference table over several scenarios (models,
# island sizes, sampling designs), each with its own prior, for model choice.
# Every scenario is one call of simulate_island_model(), in the order given,
# on the caller's random stream, so a seed reproduces the whole table and a
# scenario's rows are exactly those of that call.

# What a scenario may set: the simulation settings of simulate_island_model()
# and the prior ranges that its `...` passes to generate.prior().
scenario_settings <- c("model", "npop", "nsampled", "sample_size", "nloci", "design",
                       "k_alleles", "branch_length", "rate_shape", "gsm_shape", "size_stats",
                       "statistics", "demography", "snp")

simulate_scenarios <- function(scenarios, nsets, progress = interactive(), cl = NULL,
                               chunks = NULL) {
  call <- sys.call()
  check_given(missing_arguments(c("scenarios", "nsets")), call)
  check_scenarios(scenarios, call)
  nsets <- check_scenario_nsets(nsets, names(scenarios), call)
  check_flag(progress, "progress", call)
  check_cluster(cl, call)
  if (!is.null(chunks)) chunks <- check_whole_number(chunks, "chunks", 1L, call)

  # Every scenario is checked before any is run: a mistake in the last one
  # is then reported before the first one has drawn anything.
  plans <- lapply(names(scenarios), function(name) {
    scenario_plan(scenarios[[name]], name, nsets[[name]], progress, cl, chunks, call)
  })
  modelled <- unique(unlist(lapply(scenarios, function(s) s$demography$parameters)))
  # One cluster serves every scenario; the table depends on the seed and the
  # chunks, never on which workers run them.
  pieces <- with_local_cluster(if (sum(nsets) > 0L) cl, function(cluster) {
    pieces <- vector("list", length(scenarios))
    for (i in seq_along(scenarios)) {
      name <- names(scenarios)[i]
      if (progress) message(sprintf("Scenario %s (%d of %d)", name, i, length(scenarios)))
      plan <- plans[[i]]
      if (!is.null(plan$cl)) plan$cl <- cluster
      pieces[[i]] <- tryCatch(
        in_scenario(name, call, run_scenario_plan(plan, call)),
        tarnwick_error = function(e) {
          # The rows already simulated travel with the error: those of the
          # scenarios before this one and whatever this one completed.
          if (!is.null(e$partial)) {
            pieces[[i]] <- e$partial
            e$partial <- scenario_table(pieces[seq_len(i)], names(scenarios)[seq_len(i)],
                                        names(scenarios), modelled)
          }
          stop(e)
        }
      )
    }
    pieces
  })
  table <- scenario_table(pieces, names(scenarios), names(scenarios), modelled)
  reference_table(table, scenarios)
}

scenario_table <- function(pieces, labels, levels, parameters = character()) {
  counts <- vapply(pieces, nrow, integer(1))
  # Scenarios may differ in their parameters (P under "gsm" only, say): a
  # scenario without a parameter holds NA in its column.
  columns <- unique(unlist(lapply(pieces, names)))
  # The parameters of demographic models come after the island's, before
  # the statistics.
  columns <- c(intersect(prior_parameters, columns), intersect(parameters, columns),
               setdiff(columns, c(prior_parameters, parameters)))
  pieces <- lapply(pieces, function(piece) {
    for (name in setdiff(columns, names(piece))) piece[[name]] <- rep(NA_real_, nrow(piece))
    piece[columns]
  })
  table <- cbind(data.frame(scenario = factor(rep(labels, counts), levels = levels)),
                 do.call(rbind, pieces))
  rownames(table) <- NULL
  table
}

check_scenarios <- function(scenarios, call) {
  if (!is.list(scenarios) || is.data.frame(scenarios) || length(scenarios) == 0L) {
    stop_argument("'scenarios' must be a named list of scenarios, each a list of settings",
                  call)
  }
  labels <- names(scenarios)
  if (is.null(labels) || anyNA(labels) || any(labels == "") || anyDuplicated(labels) > 0L) {
    stop_argument("'scenarios' must have a distinct, non-empty name for every scenario", call)
  }
  for (name in labels) {
    scenario <- scenarios[[name]]
    fields <- names(scenario)
    # A scenario of a demographic model draws its own parameters, and has no
    # island: its model gives the demes.
    modelled <- is.list(scenario) && inherits(scenario$demography, "tarnwick_demography")
    allowed <- if (modelled) {
      c(setdiff(scenario_settings, c("npop", "nsampled")), "mutation", "gsm_p",
        scenario$demography$parameters)
    } else {
      c(setdiff(scenario_settings, "demography"), prior_draw_arguments)
    }
    if (!is.list(scenario) || length(scenario) == 0L || is.null(fields) ||
        any(fields == "") || anyDuplicated(fields) > 0L) {
      stop_argument(sprintf(
        "scenario \"%s\" must be a list of named settings, each named once", name
      ), call)
    }
    unknown <- setdiff(fields, allowed)
    if (length(unknown) > 0L) {
      stop_argument(sprintf(
        "scenario \"%s\" sets %s; a scenario may set only %s", name,
        paste0("'", unknown, "'", collapse = ", "), paste(allowed, collapse = ", ")
      ), call)
    }
    required <- if (modelled) c("model", "demography", "mutation", scenario$demography$parameters)
      else c("model", "npop", "mutation", "migration")
    absent <- setdiff(required, fields)
    if (length(absent) > 0L) {
      stop_argument(sprintf(
        "scenario \"%s\" must set %s", name, paste0("'", absent, "'", collapse = ", ")
      ), call)
    }
  }
  invisible(TRUE)
}

# One number of data sets for every scenario, or one per scenario (in the
# order of the scenarios, or named by them).
check_scenario_nsets <- function(nsets, labels, call) {
  message <- sprintf(paste0(
    "'nsets' must be one whole number of at least 0, or %d of them (one per scenario, ",
    "in order or named by the scenarios)"
  ), length(labels))
  if (!is.numeric(nsets) || anyNA(nsets) || any(!is.finite(nsets)) ||
      any(nsets != trunc(nsets)) || any(nsets < 0) || any(nsets > .Machine$integer.max) ||
      !(length(nsets) %in% c(1L, length(labels)))) {
    stop_argument(message, call)
  }
  if (!is.null(names(nsets)) && length(nsets) == length(labels)) {
    if (!setequal(names(nsets), labels)) stop_argument(message, call)
    nsets <- nsets[labels]
  }
  stats::setNames(as.integer(rep_len(nsets, length(labels))), labels)
}

# The settings of a scenario without its prior: what a simulation at given
# parameter values needs.
scenario_simulation_settings <- function(scenario) {
  scenario[intersect(names(scenario), scenario_settings)]
}

# The checked plan of a scenario's call of simulate_island_model(), or of
# simulate_demography() for a scenario that gives a demographic model.
scenario_plan <- function(scenario, name, nsets, progress, cl, chunks, call) {
  arguments <- c(list(prior = nsets), scenario, list(progress = progress, cl = cl,
                                                      chunks = chunks))
  planner <- if (is.null(scenario$demography)) island_model_planner(call) else
    demography_planner(call)
  in_scenario(name, call, do.call(planner, arguments))
}

run_scenario_plan <- function(plan, call) {
  if (is.null(plan$demography)) run_island_model(plan, call) else run_demography(plan, call)
}

# An error of `expr` names the scenario and the user's call.
in_scenario <- function(name, call, expr) {
  tryCatch(expr, error = function(e) {
    e$message <- sprintf("scenario \"%s\": %s", name, conditionMessage(e))
    e$call <- call
    stop(e)
  })
}
