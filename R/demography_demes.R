# Demes (the YAML standard for demographic models that several simulators
# and drawing tools read) to and from demography(). Demes counts in absolute
# units, so a reference size N converts: a time in generations is 4N times
# ours, a size N times ours, a migration rate per generation ours / 4N.
# Reading and writing the YAML itself is left to the yaml package.

write_demes <- function(demography, file, N, generation_time = 1, values = list(),
                        overwrite = FALSE, mutation_rate = NULL) {
  call <- sys.call()
  if (!inherits(demography, "tarnwick_demography")) {
    stop_argument("'demography' must be a model made by demography()", call)
  }
  connection <- inherits(file, "connection")
  if (!is.null(file) && !connection && !(is.character(file) && length(file) == 1L &&
                                         !is.na(file) && nzchar(file))) {
    stop_argument("'file' must be NULL, a connection or the path of the file to write", call)
  }
  N <- reference_size(if (missing(N)) NULL else N, mutation_rate, values, call)
  check_positive_number(generation_time, "generation_time", call)
  if (!(isTRUE(overwrite) || isFALSE(overwrite))) {
    stop_argument("'overwrite' must be TRUE or FALSE", call)
  }
  if (is.character(file) && dir.exists(file)) {
    stop_argument(sprintf("'file' must be the path of a file; %s is a directory", file), call)
  }
  if (is.character(file) && file.exists(file) && !overwrite) {
    stop_argument(sprintf("'file' %s exists already: give overwrite = TRUE to replace it", file),
                  call)
  }
  if (!requireNamespace("yaml", quietly = TRUE)) {
    stop_tarnwick("writing Demes needs the yaml package: install.packages(\"yaml\")", call)
  }
  model <- numeric_model(demography, values, call)
  graph <- demes_graph(model, N, generation_time, call)
  if (!is.null(mutation_rate)) graph$metadata$tarnwick$mutation_rate <- mutation_rate
  text <- yaml::as.yaml(graph, precision = 17)
  if (is.null(file)) return(text)
  if (connection) {
    cat(text, file = file)
    return(invisible(graph))
  }
  problem <- write_lines_checked(sub("\n$", "", text), file)
  if (!is.null(problem)) {
    stop_tarnwick(sprintf("could not write the Demes file %s: %s", file, problem), call)
  }
  invisible(graph)
}

read_demes <- function(file, N, sampled = NULL, mutation_rate = NULL) {
  call <- sys.call()
  check_positive_number(N, "N", call)
  if (!is.null(mutation_rate)) check_positive_number(mutation_rate, "mutation_rate", call)
  if (!is.null(sampled) && !(is.character(sampled) && length(sampled) >= 1L &&
                             !anyNA(sampled) && !anyDuplicated(sampled))) {
    stop_argument("'sampled' must be NULL or name the sampled demes, each once", call)
  }
  if (is.character(file) && length(file) == 1L && !is.na(file) &&
      (!file.exists(file) || dir.exists(file))) {
    stop_argument(sprintf("'file' must name an existing Demes file; there is no file %s", file),
                  call)
  }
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
  model <- demography_of_graph(graph, N, sampled, call)
  if (is.null(mutation_rate)) mutation_rate <- metadata_mutation_rate(graph)
  if (!is.null(mutation_rate)) attr(model, "theta") <- 4 * N * mutation_rate
  model
}

# The reference size of a written model: N as given, or, from a mutation
# rate per generation, the N for which the model's theta = 4 N mu (the
# prior's column 'mutation', given in `values`). Given all three, they must
# agree: a file whose sizes and times do not match the theta it was written
# with would be wrong without a word.
reference_size <- function(N, mutation_rate, values, call) {
  theta <- NULL
  if (!is.null(mutation_rate)) {
    check_positive_number(mutation_rate, "mutation_rate", call)
    theta <- as.list(values)[["mutation"]]
  }
  if (!is.null(theta) && !(is.numeric(theta) && length(theta) == 1L && is.finite(theta) &&
                           theta > 0)) {
    stop_argument("'values' must give the mutation parameter 'mutation' (theta) one number above 0",
                  call)
  }
  if (is.null(N)) {
    if (is.null(mutation_rate) || is.null(theta)) {
      stop_argument(paste("give the reference size 'N', or 'mutation_rate' with the mutation",
                          "parameter theta in 'values' (values$mutation): N = theta / (4 mu)"),
                    call)
    }
    return(theta / (4 * mutation_rate))
  }
  check_positive_number(N, "N", call)
  if (!is.null(mutation_rate) && !is.null(theta) &&
      abs(4 * N * mutation_rate - theta) > 1e-9 * theta) {
    stop_argument(sprintf(paste("'N', 'mutation_rate' and the mutation parameter in 'values'",
                                "disagree: 4 N mu = %s, but theta = %s"),
                          format(4 * N * mutation_rate, digits = 15), format(theta, digits = 15)),
                  call)
  }
  N
}

# What write_demes() kept in a file's metadata (the model's order of the
# demes, its sampled demes, the kind of each migration, the mutation rate);
# an empty list for any other file.
own_metadata <- function(graph) {
  if (is.list(graph$metadata) && is.list(graph$metadata$tarnwick)) graph$metadata$tarnwick
  else list()
}

# The mutation rate that write_demes() kept in a file's metadata, if any.
metadata_mutation_rate <- function(graph) {
  rate <- suppressWarnings(as.numeric(own_metadata(graph)$mutation_rate))
  if (length(rate) == 1L && is.finite(rate) && rate > 0) rate else NULL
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
  hit <- first_rule_break(values, parameter_roles(model))
  if (!is.null(hit)) {
    stop_argument(sprintf("'values' gives parameter '%s' (the %s) the value %s: it must be %s",
                          hit$role$name, hit$role$what, format(hit$value),
                          rule_words[[hit$role$rule]]), call)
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
  epochs <- list(list(start = 0, rates = matrix_of(model$resolved_migration),
                      island = model$resolved_migration$kind == "island"))
  for (i in events_in_time_order(model)) {
    e <- model$events[[i]]
    if (e$type == "migration_change") {
      epochs[[length(epochs) + 1L]] <- list(start = e$time, rates = matrix_of(e$resolved),
                                            island = e$resolved$kind == "island")
    }
  }
  epochs
}

# Where each deme that ends comes from, forwards in time: the demes its
# lineages move to at its end, those of the admixture events of the deme at
# that time before its merge and the merge's, with the share of each
# (ancestors and proportions), and the indices of those admixture events.
deme_origins <- function(model) {
  ancestors <- list()
  proportions <- list()
  absorbed <- integer()
  order <- events_in_time_order(model)
  for (position in seq_along(order)) {
    merge <- model$events[[order[position]]]
    if (merge$type != "merge_demes") next
    d <- merge$from
    shares <- numeric()
    left <- 1
    for (i in order[seq_len(position - 1L)]) {
      e <- model$events[[i]]
      if (e$type != "admixture" || e$from != d || e$time != merge$time) next
      absorbed <- c(absorbed, i)
      share <- left * e$proportion
      shares[e$to] <- sum(shares[e$to], share, na.rm = TRUE)
      left <- left - share
    }
    # The merge's deme last, as it is the one that takes the rest.
    shares <- c(shares[names(shares) != merge$to],
                stats::setNames(sum(shares[merge$to], left, na.rm = TRUE), merge$to))
    shares <- shares[shares > 0]
    ancestors[[d]] <- names(shares)
    proportions[[d]] <- unname(shares)
  }
  list(ancestors = ancestors, proportions = proportions, events = absorbed)
}

# The demes in their order, except that each comes after its ancestors.
ancestors_first <- function(demes, ancestors) {
  placed <- integer()
  while (length(placed) < length(demes)) {
    ready <- vapply(seq_along(demes), function(i) {
      !(i %in% placed) && all(ancestors[[demes[i]]] %in% demes[placed])
    }, logical(1))
    placed <- c(placed, which(ready)[1])
  }
  placed
}

demes_graph <- function(model, N, generation_time, call) {
  generations <- function(t) t * 4 * N * generation_time  # Inf is written .inf
  histories <- deme_histories(model)
  origins <- deme_origins(model)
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
      deme$ancestors <- as.list(origins$ancestors[[d]])
      if (length(origins$ancestors[[d]]) > 1L) {
        deme$proportions <- as.list(origins$proportions[[d]])
      }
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
  # Pulses at one time apply forwards in the order listed: the reverse of
  # the order going back.
  pulses <- lapply(rev(setdiff(events_in_time_order(model), origins$events)), function(i) {
    e <- model$events[[i]]
    if (e$type != "admixture") return(NULL)
    list(sources = list(e$to), dest = e$from, proportions = list(e$proportion),
         time = generations(e$time))
  })
  pulses <- Filter(Negate(is.null), pulses)
  # A deme is listed after its ancestors; the model's order of the demes and
  # its sampled demes, which Demes does not hold, go in the metadata.
  graph <- list(description = "exported by Tarnwick::write_demes()",
                time_units = if (generation_time == 1) "generations" else "years",
                generation_time = generation_time,
                metadata = list(tarnwick = list(
                  demes = as.list(model$demes), sampled = as.list(model$sampled),
                  migration = lapply(epochs, function(e) {
                    list(time = generations(e$start), kind = if (e$island) "island" else "matrix")
                  }))),
                demes = demes[ancestors_first(model$demes, origins$ancestors)])
  if (length(migrations) > 0L) graph$migrations <- migrations
  if (length(pulses) > 0L) graph$pulses <- pulses
  graph
}

# A Demes graph back to demography(): every deme of the graph is a deme of
# the model; the demes that exist at time 0 may be sampled. A deme
# that starts from one ancestor merges into it at its start time (going
# back); from several, its lineages go to each with its proportion, then to
# the last. Pulses become admixture; migrations, a matrix per interval of
# time with migration_change() at the changes.
demography_of_graph <- function(graph, N, sampled, call) {
  fail <- function(message) stop_argument(sprintf("the Demes graph %s", message), call)
  if (!is.list(graph) || !is.list(graph$demes) || length(graph$demes) == 0L) {
    fail("has no demes")
  }
  scale <- 1
  units <- if (is.null(graph$time_units)) "generations" else graph$time_units
  if (!identical(units, "generations")) {
    generation_time <- suppressWarnings(as.numeric(graph$generation_time))
    if (!(length(generation_time) == 1L && is.finite(generation_time) && generation_time > 0)) {
      fail(sprintf("counts time in %s but gives no generation_time above 0", format(units)))
    }
    scale <- generation_time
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
  # The defaults of an epoch: its deme's own, over those of the graph.
  epoch_defaults <- function(d) utils::modifyList(
    if (is.list(defaults$epoch)) defaults$epoch else list(),
    if (is.list(d$defaults) && is.list(d$defaults$epoch)) d$defaults$epoch else list())
  # A number of the file (or NULL, when not given). The yaml package reads
  # YAML 1.1, where 1e-3 (a number in YAML 1.2, as Demes is) is text.
  number <- function(x, field, what) {
    if (is.null(x)) return(x)
    if (identical(x, "Infinity") || identical(x, ".inf")) return(Inf)
    if (is.character(x) && length(x) == 1L &&
        grepl("^[-+]?([.][0-9]+|[0-9]+([.][0-9]*)?)([eE][-+]?[0-9]+)?$", x)) {
      x <- as.numeric(x)
    }
    if (!(is.numeric(x) && length(x) == 1L && !is.na(x))) {
      fail(sprintf("gives %s a %s that is not a number", what, field))
    }
    as.numeric(x)
  }
  graph_demes <- lapply(seq_along(graph$demes), function(i) {
    d <- with_defaults(graph$demes[[i]], "deme")
    if (!(is.character(d$name) && length(d$name) == 1L && !is.na(d$name) && nzchar(d$name))) {
      fail(sprintf("gives deme %d no name", i))
    }
    if (length(d$epochs) == 0L) fail(sprintf("gives deme '%s' no epochs", d$name))
    d$epochs <- lapply(d$epochs, function(e) utils::modifyList(epoch_defaults(d), e))
    # Demes' own rules for epochs, which the conversion relies on.
    previous <- Inf
    for (k in seq_along(d$epochs)) {
      e <- d$epochs[[k]]
      what <- sprintf("epoch %d of deme '%s'", k, d$name)
      for (field in c("start_size", "end_size", "end_time")) {
        e[field] <- list(number(e[[field]], field, what))
      }
      d$epochs[[k]] <- e
      if (is.null(e$end_time) && k < length(d$epochs)) {
        fail(sprintf("gives %s no end_time (only the last epoch may leave it out)", what))
      }
      end <- if (is.null(e$end_time)) 0 else number(e$end_time, "end_time", what)
      if (!(end >= 0 && end < previous)) {
        fail(sprintf(paste0("gives %s an end_time of %s, which must be at least 0 and below ",
                            "the end_time of the epoch before it"), what, format(end)))
      }
      previous <- end
      if (identical(e$size_function, "constant") && !is.null(e$start_size) &&
          !is.null(e$end_size) && e$start_size != e$end_size) {
        fail(sprintf("gives %s a constant size_function but two sizes", what))
      }
    }
    for (rate in c("selfing_rate", "cloning_rate")) {
      for (e in d$epochs) if (!is.null(e[[rate]]) && !identical(as.numeric(e[[rate]]), 0)) {
        fail(sprintf(paste0("gives deme '%s' a %s of %s; the demes of this package reproduce ",
                            "without selfing or cloning, so only 0 converts"),
                     d$name, rate, format(e[[rate]])))
      }
    }
    d
  })
  demes <- vapply(graph_demes, function(d) d$name, "")
  if (anyDuplicated(demes)) fail("names a deme twice")
  # When each deme ends (its last epoch's end time) and starts: a deme of
  # one ancestor and no start time starts where its ancestor ends.
  ends <- vapply(graph_demes, function(d) {
    last <- d$epochs[[length(d$epochs)]]
    time_of(if (is.null(last$end_time)) 0 else last$end_time)
  }, 0)
  names(ends) <- demes
  starts_of <- stats::setNames(rep(Inf, length(demes)), demes)
  for (i in seq_along(graph_demes)) {
    d <- graph_demes[[i]]
    ancestors <- as.character(unlist(d$ancestors))
    unknown <- setdiff(ancestors, demes)
    if (length(unknown) > 0L) {
      fail(sprintf("gives deme '%s' an unknown ancestor '%s'", d$name, unknown[1]))
    }
    proportions <- d$proportions
    if (length(ancestors) > 1L || length(proportions) > 0L) {
      proportions <- vapply(seq_along(unlist(proportions)), function(k) {
        as.numeric(number(unlist(proportions)[[k]], "proportion", sprintf("deme '%s'", d$name)))
      }, 0)
      if (length(proportions) != length(ancestors) || abs(sum(proportions) - 1) > 1e-6 ||
          any(proportions < 0)) {
        fail(sprintf(paste0("gives deme '%s' %d ancestors and proportions %s: one each, ",
                            "adding up to 1"), d$name, length(ancestors),
                     paste(format(proportions), collapse = ", ")))
      }
    }
    if (!is.null(d$start_time)) {
      starts_of[[d$name]] <- time_of(number(d$start_time, "start_time", sprintf("deme '%s'",
                                                                              d$name)))
      if (is.finite(starts_of[[d$name]]) && length(ancestors) == 0L) {
        fail(sprintf("gives deme '%s' a start_time but no ancestors", d$name))
      }
    } else if (length(ancestors) == 1L) {
      starts_of[[d$name]] <- ends[[ancestors]]
    } else if (length(ancestors) > 1L) {
      fail(sprintf("gives deme '%s' several ancestors but no start_time", d$name))
    }
  }
  # A file of write_demes() holds the model's order of the demes and its
  # sampled demes; any other file, the demes that exist at time 0, in its
  # order.
  own <- own_metadata(graph)
  order <- as.character(unlist(own$demes))
  if (length(order) == length(demes) && setequal(order, demes)) demes <- order
  sizes <- list()
  events <- list()
  for (d in graph_demes) {
    epochs <- d$epochs
    # From the present back.
    epochs <- rev(epochs)
    starts <- c(vapply(epochs[-1], function(e) time_of(if (is.null(e$end_time)) 0 else
      e$end_time), 0), starts_of[[d$name]])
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
      start <- starts_of[[d$name]]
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
    members <- if (!is.null(m$demes)) as.character(unlist(m$demes)) else
      as.character(c(m$source, m$dest))
    unknown <- setdiff(members, demes)
    if (length(unknown) > 0L) fail(sprintf("has a migration of an unknown deme '%s'", unknown[1]))
    rate <- number(m$rate, "rate", sprintf("the migration into '%s'", members[length(members)]))
    if (is.null(rate) || !(rate >= 0 && rate <= 1)) {
      fail(sprintf("gives the migration of %s a rate of %s: a migration needs one between 0 and 1",
                   paste(sprintf("'%s'", members), collapse = " and "),
                   if (is.null(rate)) "none" else format(rate)))
    }
    # Without times, a migration lasts while all its demes exist.
    younger <- if (is.null(m$end_time)) max(ends[members]) else time_of(m$end_time)
    older <- if (is.null(m$start_time)) min(starts_of[members]) else time_of(m$start_time)
    rate <- as.numeric(m$rate) * 4 * N
    if (!is.null(m$demes)) {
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
    # A file of write_demes() tells when the model's migration changes and
    # whether it is an island's (whose draws differ from a matrix's). In any
    # other, a matrix that differs only in the rates to or from demes that
    # have ended (gone into their ancestors) changes nothing, and equal
    # rates between all demes alive are an island's.
    among_alive <- function(rates, t) {
      gone <- starts_of[demes] <= t
      rates[gone, ] <- 0
      rates[, gone] <- 0
      rates
    }
    told <- own$migration
    told_times <- vapply(told, function(m) time_of(m$time), 0)
    told_island <- vapply(told, function(m) identical(m$kind, "island"), logical(1))
    as_island <- function(rates, t) {
      if (length(told) > 0L && !any(told_island[told_times == t])) return(rates)
      alive <- starts_of[demes] > t
      n <- length(demes)
      within <- rates[alive, alive, drop = FALSE]
      within <- within[row(within) != col(within)]
      each <- if (length(within) > 0L) within[1] else 0
      if (n > 1L && all(within == each) && (each > 0 || length(told) > 0L) &&
          each * (n - 1) / (n - 1) == each) {
        return(island_migration(each * (n - 1)))
      }
      rates
    }
    times <- sort(unique(c(times, told_times)))
    in_force <- matrix_at(0)
    migration <- as_island(in_force, 0)
    for (t in times[times > 0]) {
      rates <- matrix_at(t)
      if (!(t %in% told_times) && identical(among_alive(rates, t), among_alive(in_force, t))) next
      in_force <- rates
      events[[length(events) + 1L]] <- migration_change(t, as_island(rates, t))
    }
  }
  # Pulses at one time apply forwards in the order listed, so going back the
  # last one listed comes first.
  pulses <- lapply(graph$pulses, with_defaults, kind = "pulse")
  times <- vapply(pulses, function(p) {
    what <- sprintf("a pulse into deme '%s'", format(p$dest))
    if (is.null(p$time)) fail(sprintf("gives %s no time", what))
    unknown <- setdiff(as.character(c(unlist(p$sources), p$dest)), demes)
    if (length(unknown) > 0L) fail(sprintf("has a pulse of an unknown deme '%s'", unknown[1]))
    time_of(number(p$time, "time", what))
  }, 0)
  for (i in order(times, -seq_along(pulses))) {
    p <- pulses[[i]]
    sources <- as.character(unlist(p$sources))
    proportions <- as.numeric(unlist(p$proportions))
    if (length(sources) != length(proportions)) {
      fail(sprintf("gives a pulse into deme '%s' %d sources and %d proportions", p$dest,
                   length(sources), length(proportions)))
    }
    if (anyNA(proportions) || any(proportions < 0) || sum(proportions) > 1 + 1e-6) {
      fail(sprintf(paste0("gives a pulse into deme '%s' proportions %s: each between 0 and 1, ",
                          "adding up to at most 1"), p$dest,
                   paste(format(proportions), collapse = ", ")))
    }
    left <- 1
    for (k in seq_along(sources)) {
      events[[length(events) + 1L]] <- admixture(times[i], p$dest, sources[k],
                                                 min(1, proportions[k] / left))
      left <- left - proportions[k]
    }
  }
  present <- demes[ends[demes] == 0]
  if (is.null(sampled)) {
    sampled <- as.character(unlist(own$sampled))
    if (length(sampled) == 0L || !all(sampled %in% present)) sampled <- present
  }
  absent <- setdiff(sampled, present)
  if (length(absent) > 0L) {
    stop_argument(sprintf(paste0("'sampled' names deme '%s', which is not in the Demes graph ",
                                 "or does not exist at time 0"), absent[1]), call)
  }
  demography(sizes = sizes[demes], sampled = sampled, migration = migration, events = events)
}
