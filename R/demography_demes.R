# Demes (the YAML standard for demographic models that several simulators
# and drawing tools read) to and from demography(). Demes counts in absolute
# units, so a reference size N converts: a time in generations is 4N times
# ours, a size N times ours, a migration rate per generation ours / 4N.
# Reading and writing the YAML itself is left to the yaml package.

write_demes <- function(demography, file, N, generation_time = 1, values = list()) {
  call <- sys.call()
  if (!inherits(demography, "tarnwick_demography")) {
    stop_argument("'demography' must be a model made by demography()", call)
  }
  check_positive_number(N, "N", call)
  check_positive_number(generation_time, "generation_time", call)
  if (!requireNamespace("yaml", quietly = TRUE)) {
    stop_tarnwick("writing Demes needs the yaml package: install.packages(\"yaml\")", call)
  }
  model <- numeric_model(demography, values, call)
  graph <- demes_graph(model, N, generation_time, call)
  text <- yaml::as.yaml(graph, precision = 17)
  if (is.null(file)) return(text)
  cat(text, file = file)
  invisible(graph)
}

read_demes <- function(file, N) {
  call <- sys.call()
  check_positive_number(N, "N", call)
  if (!requireNamespace("yaml", quietly = TRUE)) {
    stop_tarnwick("reading Demes needs the yaml package: install.packages(\"yaml\")", call)
  }
  # Demes is YAML 1.2, where y, n, yes and no are strings (deme names), not
  # the logical values of YAML 1.1 that the yaml package would make of them.
  keep <- function(x) x
  graph <- tryCatch(yaml::read_yaml(file, handlers = list("bool#yes" = keep, "bool#no" = keep)),
                    error = function(e) {
    stop_argument(sprintf("'file' could not be read as YAML: %s", conditionMessage(e)), call)
  })
  demography_of_graph(graph, N, call)
}

check_positive_number <- function(x, name, call) {
  if (!(is.numeric(x) && length(x) == 1L && is.finite(x) && x > 0)) {
    stop_argument(sprintf("'%s' must be a finite number above 0", name), call)
  }
  invisible(x)
}

# The model with every parameter replaced by its value in `values` (a named
# list, a named vector or a row of a prior), each value checked against the
# rule of its role, and the model with them against the checks that depend
# on the values.
numeric_model <- function(model, values, call) {
  missing <- setdiff(model$parameters, names(values))
  if (length(missing) > 0L) {
    stop_argument(sprintf("'values' must give parameter '%s' of the model a value",
                          missing[1]), call)
  }
  if (length(model$parameters) == 0L) return(model)
  values <- as.list(values)[model$parameters]
  for (name in model$parameters) {
    v <- values[[name]]
    if (!(is.numeric(v) && length(v) == 1L)) {
      stop_argument(sprintf("'values' must give parameter '%s' one number (a row of a prior)",
                            name), call)
    }
  }
  for (role in parameter_roles(model)) {
    v <- values[[role$name]]
    if (breaks_rule(v, role$rule)) {
      stop_argument(sprintf("'values' gives parameter '%s' (the %s) the value %s: it must be %s",
                            role$name, role$what, format(v), rule_words[[role$rule]]), call)
    }
  }
  resolved <- model_with_values(model, values)
  tryCatch({
    check_event_order(resolved, call)
    check_deme_sizes(resolved, call)
  }, tarnwick_error = function(e) {
    stop_argument(sprintf("with these 'values': %s", conditionMessage(e)), call)
  })
  resolved
}

# The epochs of every deme, from the present back: a list per deme of
# list(start (younger edge), size (at start), rate (exponential growth),
# linear (linear growth)), and the time the deme ends (a merge), Inf if
# never.
deme_histories <- function(model) {
  demes <- model$demes
  histories <- lapply(demes, function(d) {
    list(epochs = list(list(start = 0, size = model$sizes[[d]], rate = 0, linear = 0)),
         end = Inf)
  })
  names(histories) <- demes
  for (i in events_in_time_order(model)) {
    e <- model$events[[i]]
    if (e$type %in% c("size_change", "growth", "linear_growth")) {
      h <- histories[[e$deme]]
      last <- h$epochs[[length(h$epochs)]]
      epoch <- list(start = e$time,
                    size = if (e$type == "size_change") e$size else epoch_size_at(last, e$time),
                    rate = if (e$type == "growth") e$rate else 0,
                    linear = if (e$type == "linear_growth") e$rate else 0)
      if (last$start == e$time) h$epochs[[length(h$epochs)]] <- epoch else
        h$epochs[[length(h$epochs) + 1L]] <- epoch
      histories[[e$deme]] <- h
    }
    if (e$type == "merge_demes") histories[[e$from]]$end <- e$time
  }
  histories
}

# The migration matrices in force, with the times they start, from the
# present back (rates 4Nm, lineage moves row -> column).
migration_epochs <- function(model) {
  n <- length(model$demes)
  matrix_of <- function(resolved) {
    rates <- matrix(0, n, n, dimnames = list(model$demes, model$demes))
    if (resolved$kind == "island") {
      if (n > 1L) rates[] <- resolved$rate / (n - 1)
      diag(rates) <- 0
    } else {
      for (p in resolved$pairs) rates[p$from, p$to] <- rates[p$from, p$to] + p$value * p$share
    }
    rates
  }
  epochs <- list(list(start = 0, rates = matrix_of(model$resolved_migration)))
  for (i in events_in_time_order(model)) {
    e <- model$events[[i]]
    if (e$type == "migration_change") {
      epochs[[length(epochs) + 1L]] <- list(start = e$time, rates = matrix_of(e$resolved))
    }
  }
  epochs
}

demes_graph <- function(model, N, generation_time, call) {
  generations <- function(t) t * 4 * N * generation_time  # Inf is written .inf
  histories <- deme_histories(model)
  merges <- Filter(function(e) e$type == "merge_demes", model$events)
  ancestor_of <- stats::setNames(vapply(merges, function(e) e$to, ""),
                                 vapply(merges, function(e) e$from, ""))
  demes <- lapply(model$demes, function(d) {
    h <- histories[[d]]
    epochs <- h$epochs
    # From the past to the present, each ending where the younger one starts.
    ends <- c(vapply(epochs, function(e) e$start, 0))
    starts <- c(ends[-1], h$end)
    out <- list()
    for (k in rev(seq_along(epochs))) {
      e <- epochs[[k]]
      older <- starts[k]
      constant <- e$rate == 0 && e$linear == 0
      if (is.infinite(older) && !constant) {
        stop_argument(sprintf(paste0(
          "deme '%s' grows in its oldest epoch: Demes needs a constant size back to the ",
          "deme's start"), d), call)
      }
      start_size <- epoch_size_at(e, older)
      epoch <- list(end_time = generations(e$start), start_size = start_size * N,
                    end_size = e$size * N)
      epoch$size_function <- if (constant) "constant" else if (e$rate != 0) "exponential" else
        "linear"
      if (constant) epoch$start_size <- e$size * N
      out[[length(out) + 1L]] <- epoch
    }
    deme <- list(name = d)
    if (!is.infinite(h$end)) {
      deme$start_time <- generations(h$end)
      deme$ancestors <- list(ancestor_of[[d]])
    }
    deme$epochs <- out
    deme
  })
  migrations <- list()
  epochs <- migration_epochs(model)
  ends <- vapply(histories, function(h) h$end, 0)
  for (k in seq_along(epochs)) {
    younger <- epochs[[k]]$start
    older <- if (k < length(epochs)) epochs[[k + 1L]]$start else Inf
    rates <- epochs[[k]]$rates
    for (i in seq_len(nrow(rates))) for (j in seq_len(ncol(rates))) {
      if (rates[i, j] <= 0) next
      # Only while both demes exist.
      until <- min(older, ends[i], ends[j])
      if (until <= younger) next
      # A lineage of i moving to j, back in time, is a migrant from j (the
      # source) into i (the destination), forwards.
      migrations[[length(migrations) + 1L]] <- list(
        source = model$demes[j], dest = model$demes[i], rate = rates[i, j] / (4 * N),
        start_time = generations(until), end_time = generations(younger))
    }
  }
  pulses <- lapply(Filter(function(e) e$type == "admixture", model$events), function(e) {
    list(sources = list(e$to), dest = e$from, proportions = list(e$proportion),
         time = generations(e$time))
  })
  graph <- list(description = "exported by Tarnwick::write_demes()",
                time_units = if (generation_time == 1) "generations" else "years",
                generation_time = generation_time, demes = demes)
  if (length(migrations) > 0L) graph$migrations <- migrations
  if (length(pulses) > 0L) graph$pulses <- pulses
  graph
}

# A Demes graph back to demography(): every deme of the graph is a deme of
# the model; the demes that exist at time 0 are the sampled ones. A deme
# that starts from one ancestor merges into it at its start time (going
# back); from several, its lineages go to each with its proportion, then to
# the last. Pulses become admixture; migrations, a matrix per interval of
# time with migration_change() at the changes.
demography_of_graph <- function(graph, N, call) {
  fail <- function(message) stop_argument(sprintf("the Demes graph %s", message), call)
  if (!is.list(graph) || !is.list(graph$demes) || length(graph$demes) == 0L) {
    fail("has no demes")
  }
  scale <- 1
  units <- if (is.null(graph$time_units)) "generations" else graph$time_units
  if (units != "generations") {
    if (!is.numeric(graph$generation_time)) fail("counts time in years but gives no generation_time")
    scale <- graph$generation_time
  }
  time_of <- function(t) {
    if (is.null(t)) return(NULL)
    if (identical(t, ".inf") || identical(t, "Infinity") || (is.numeric(t) && is.infinite(t))) {
      return(Inf)
    }
    as.numeric(t) / scale / (4 * N)
  }
  defaults <- if (is.list(graph$defaults)) graph$defaults else list()
  with_defaults <- function(x, kind) utils::modifyList(if (is.list(defaults[[kind]]))
    defaults[[kind]] else list(), x)
  demes <- vapply(graph$demes, function(d) as.character(d$name), "")
  if (anyDuplicated(demes)) fail("names a deme twice")
  sizes <- list()
  events <- list()
  ends <- stats::setNames(rep(0, length(demes)), demes)
  for (d in graph$demes) {
    d <- with_defaults(d, "deme")
    epochs <- lapply(d$epochs, with_defaults, kind = "epoch")
    if (length(epochs) == 0L) fail(sprintf("gives deme '%s' no epochs", d$name))
    # From the present back.
    epochs <- rev(epochs)
    first_end <- time_of(if (is.null(epochs[[1]]$end_time)) 0 else epochs[[1]]$end_time)
    ends[[d$name]] <- first_end
    starts <- c(vapply(epochs[-1], function(e) time_of(if (is.null(e$end_time)) 0 else
      e$end_time), 0), if (is.null(d$start_time)) Inf else time_of(d$start_time))
    for (k in seq_along(epochs)) {
      e <- epochs[[k]]
      end_size <- if (!is.null(e$end_size)) e$end_size else e$start_size
      start_size <- if (!is.null(e$start_size)) e$start_size else end_size
      if (is.null(end_size)) fail(sprintf("gives an epoch of deme '%s' no size", d$name))
      younger <- time_of(if (is.null(e$end_time)) 0 else e$end_time)
      older <- starts[k]
      shape <- if (is.null(e$size_function)) {
        if (start_size == end_size) "constant" else "exponential"
      } else e$size_function
      if (!(shape %in% c("constant", "exponential", "linear"))) {
        fail(sprintf(paste0("has a %s epoch in deme '%s'; only constant, exponential and ",
                            "linear ones convert"), shape, d$name))
      }
      changes <- start_size != end_size
      if (changes && is.infinite(older)) {
        fail(sprintf("lets the size of deme '%s' change in an epoch with no start", d$name))
      }
      rate <- if (shape == "exponential" && changes)
        log(end_size / start_size) / (older - younger) else 0
      slope <- if (shape == "linear" && changes)
        (end_size - start_size) / N / (older - younger) else 0
      if (k == 1L) {
        sizes[[d$name]] <- end_size / N
        if (younger > 0) events[[length(events) + 1L]] <- size_change(younger, d$name,
                                                                      end_size / N)
      } else {
        events[[length(events) + 1L]] <- size_change(younger, d$name, end_size / N)
      }
      if (rate != 0) events[[length(events) + 1L]] <- growth(younger, d$name, rate)
      if (slope != 0) events[[length(events) + 1L]] <- linear_growth(younger, d$name, slope)
    }
    if (!is.null(d$ancestors) && length(d$ancestors) > 0L) {
      ancestors <- as.character(unlist(d$ancestors))
      proportions <- if (is.null(d$proportions)) 1 else as.numeric(unlist(d$proportions))
      start <- time_of(d$start_time)
      left <- 1
      for (k in seq_along(ancestors)[-length(ancestors)]) {
        events[[length(events) + 1L]] <- admixture(start, d$name, ancestors[k],
                                                   min(1, proportions[k] / left))
        left <- left - proportions[k]
      }
      events[[length(events) + 1L]] <- merge_demes(start, d$name, ancestors[length(ancestors)])
    }
  }
  # Migration: every time at which a migration starts or ends opens a new
  # matrix.
  migrations <- lapply(graph$migrations, with_defaults, kind = "migration")
  pairs <- list()
  for (m in migrations) {
    younger <- time_of(if (is.null(m$end_time)) 0 else m$end_time)
    older <- if (is.null(m$start_time)) Inf else time_of(m$start_time)
    rate <- as.numeric(m$rate) * 4 * N
    if (!is.null(m$demes)) {
      members <- as.character(unlist(m$demes))
      for (a in members) for (b in members) if (a != b) {
        pairs[[length(pairs) + 1L]] <- list(from = a, to = b, rate = rate, younger = younger,
                                            older = older)
      }
    } else {
      pairs[[length(pairs) + 1L]] <- list(from = m$dest, to = m$source, rate = rate,
                                          younger = younger, older = older)
    }
  }
  migration <- NULL
  if (length(pairs) > 0L) {
    times <- sort(unique(c(0, unlist(lapply(pairs, function(p) c(p$younger, p$older))))))
    times <- times[is.finite(times)]
    matrix_at <- function(t) {
      rates <- matrix(0, length(demes), length(demes), dimnames = list(demes, demes))
      for (p in pairs) if (p$younger <= t && t < p$older) {
        rates[p$from, p$to] <- rates[p$from, p$to] + p$rate
      }
      rates
    }
    migration <- matrix_at(0)
    for (t in times[times > 0]) {
      events[[length(events) + 1L]] <- migration_change(t, matrix_at(t))
    }
  }
  for (p in graph$pulses) {
    p <- with_defaults(p, "pulse")
    sources <- as.character(unlist(p$sources))
    proportions <- as.numeric(unlist(p$proportions))
    left <- 1
    for (k in seq_along(sources)) {
      events[[length(events) + 1L]] <- admixture(time_of(p$time), p$dest, sources[k],
                                                 min(1, proportions[k] / left))
      left <- left - proportions[k]
    }
  }
  sampled <- demes[ends == 0]
  demography(sizes = sizes[demes], sampled = sampled, migration = migration, events = events)
}
