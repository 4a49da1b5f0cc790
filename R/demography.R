# Demographic models: named demes of their own sizes, migration between them,
# and events at times in the past. Every number of a model may instead be the
# name of a parameter, a column of the prior that simulate_demography() reads
# row by row. Units are those of the island model and of ms and scrm: time in
# 4N generations, sizes relative to N, migration rates 4N m.
#
# A model is checked in full when it is built, so that a bad one is refused
# before anything runs; the checks that depend on a parameter's value are
# made again for every row of a prior before its first row is simulated.

event_types <- c("size_change", "growth", "linear_growth", "migration_change", "merge_demes",
                 "admixture")

# A number of a model: a finite number, or one parameter name (a syntactic
# R name, so that it can be a column of a prior and a term of a condition).
is_parameter_name <- function(x) {
  is.character(x) && length(x) == 1L && !is.na(x) && nzchar(x) && make.names(x) == x
}

check_model_value <- function(x, what, call, rule = "finite", owner = NULL) {
  where <- if (is.null(owner)) "" else paste0(" of ", owner)
  if (is_parameter_name(x)) return(x)
  ok <- is.numeric(x) && length(x) == 1L && !is.na(x) && is.finite(x) &&
    switch(rule, finite = TRUE, positive = x > 0, nonnegative = x >= 0,
           proportion = x >= 0 && x <= 1)
  if (ok) return(as.double(x))
  wanted <- switch(rule,
    finite = "a finite number",
    positive = "a finite number above 0",
    nonnegative = "a finite number of at least 0",
    proportion = "a number between 0 and 1"
  )
  stop_argument(sprintf("the %s%s must be %s or the name of a parameter", what, where, wanted),
                call)
}

value_label <- function(x) if (is.character(x)) x else format(x, digits = 6)

# Migration -------------------------------------------------------------------

island_migration <- function(M) {
  M <- check_model_value(M, "migration rate 'M'", sys.call(), "nonnegative")
  structure(list(kind = "island", rate = M), class = "tarnwick_migration")
}

stepping_stone <- function(M, shape = "ring") {
  call <- sys.call()
  M <- check_model_value(M, "migration rate 'M'", call, "nonnegative")
  shape_ok <- (is.character(shape) && length(shape) == 1L && shape %in% c("ring", "line")) ||
    (is.numeric(shape) && length(shape) == 2L && all(is.finite(shape)) &&
       all(shape == trunc(shape)) && all(shape >= 1))
  if (!shape_ok) {
    stop_argument("'shape' must be \"ring\", \"line\" or c(rows, cols) for a torus", call)
  }
  if (is.numeric(shape)) shape <- as.integer(shape)
  structure(list(kind = "stepping_stone", rate = M, shape = shape),
            class = "tarnwick_migration")
}

# The hierarchical island: demes in groups; a lineage leaves its deme at total
# rate `within` to the other demes of its group, alike, and at total rate
# `between` to the demes of the other groups, alike.
hierarchical_migration <- function(within, between, groups) {
  call <- sys.call()
  within <- check_model_value(within, "migration rate 'within'", call, "nonnegative")
  between <- check_model_value(between, "migration rate 'between'", call, "nonnegative")
  named <- !is.null(names(groups)) && all(!is.na(names(groups))) && all(nzchar(names(groups)))
  if (!is.list(groups) || length(groups) == 0L || !named || anyDuplicated(names(groups)) ||
      !all(vapply(groups, function(g) is.character(g) && length(g) > 0L && !anyNA(g),
                  logical(1)))) {
    stop_argument(paste0("'groups' must be a list of groups named after them, each a ",
                         "character vector of deme names"), call)
  }
  structure(list(kind = "hierarchical", within = within, between = between, groups = groups),
            class = "tarnwick_migration")
}

# The pairs of a hierarchical island, once its groups are checked against the
# model's demes: every deme in exactly one group.
hierarchical_pairs <- function(migration, demes, call, what) {
  group_of <- rep(NA_integer_, length(demes))
  for (g in seq_along(migration$groups)) {
    label <- names(migration$groups)[g]
    for (name in migration$groups[[g]]) {
      i <- match(name, demes)
      if (is.na(i)) {
        stop_argument(sprintf("group '%s' of the %s names an unknown deme '%s'", label, what,
                              name), call)
      }
      if (!is.na(group_of[i])) {
        stop_argument(sprintf("deme '%s' is in more than one group of the %s", name, what),
                      call)
      }
      group_of[i] <- g
    }
  }
  if (anyNA(group_of)) {
    stop_argument(sprintf("deme '%s' is in no group of the %s", demes[is.na(group_of)][1],
                          what), call)
  }
  pairs <- list()
  for (i in seq_along(demes)) {
    mates <- setdiff(which(group_of == group_of[i]), i)
    others <- which(group_of != group_of[i])
    for (j in sort(c(mates, others))) {
      same <- group_of[j] == group_of[i]
      pairs[[length(pairs) + 1L]] <- list(
        from = i, to = j, value = if (same) migration$within else migration$between,
        share = 1 / if (same) length(mates) else length(others))
    }
  }
  pairs
}

# A migration given as a square matrix: entry [i, j] is the backward rate at
# which a lineage of deme i moves to deme j (4N m_ij, where m_ij is the share
# of deme i made of migrants from deme j each generation, as ms's M_ij). A
# character matrix may hold parameter names; its numbers are written as text.
matrix_migration <- function(rates, demes, call, what) {
  n <- length(demes)
  if (!is.matrix(rates) || nrow(rates) != n || ncol(rates) != n ||
      !(is.numeric(rates) || is.character(rates))) {
    stop_argument(sprintf("the %s must be a %d x %d matrix of rates between the demes", what,
                          n, n), call)
  }
  for (side in 1:2) {
    labels <- dimnames(rates)[[side]]
    if (!is.null(labels) && !identical(labels, demes)) {
      stop_argument(sprintf(
        "the %s must name its %s after the demes, in their order (%s)", what,
        c("rows", "columns")[side], paste(demes, collapse = ", ")), call)
    }
  }
  pairs <- list()
  for (i in seq_len(n)) for (j in seq_len(n)) {
    if (i == j) next
    entry <- rates[i, j]
    if (is.character(entry)) {
      if (is.na(entry) || entry == "") next
      number <- suppressWarnings(as.numeric(entry))
      if (!is.na(number)) entry <- number
    }
    value <- check_model_value(entry, sprintf("migration rate from '%s' to '%s'",
                                              demes[i], demes[j]), call, "nonnegative",
                               owner = NULL)
    if (is.numeric(value) && value == 0) next
    pairs[[length(pairs) + 1L]] <- list(from = i, to = j, value = value, share = 1)
  }
  list(kind = "pairs", pairs = pairs)
}

# Neighbours of each deme in a ring, line or torus, as pairs with the share of
# M that each takes (a lineage leaves at total rate M, shared equally by its
# neighbours; a neighbour met twice, as in a ring of two, takes two shares).
stepping_stone_pairs <- function(shape, n, call, what) {
  neighbours <- if (identical(shape, "ring")) {
    lapply(seq_len(n), function(i) c(if (i > 1) i - 1L else n, if (i < n) i + 1L else 1L))
  } else if (identical(shape, "line")) {
    lapply(seq_len(n), function(i) c(if (i > 1) i - 1L, if (i < n) i + 1L))
  } else {
    rows <- shape[1]
    cols <- shape[2]
    if (rows * cols != n) {
      stop_argument(sprintf("the %s is a torus of %d x %d demes, but the model has %d demes",
                            what, rows, cols, n), call)
    }
    # Deme (r, c) is number (r - 1) * cols + c: the demes fill the torus row
    # after row.
    lapply(seq_len(n), function(i) {
      r <- (i - 1L) %/% cols
      c <- (i - 1L) %% cols
      at <- function(rr, cc) (rr %% rows) * cols + (cc %% cols) + 1L
      c(at(r - 1L, c), at(r + 1L, c), at(r, c - 1L), at(r, c + 1L))
    })
  }
  pairs <- list()
  for (i in seq_len(n)) {
    around <- neighbours[[i]]
    around <- around[around != i]
    if (length(around) == 0L) next
    counts <- table(around)
    for (j in as.integer(names(counts))) {
      pairs[[length(pairs) + 1L]] <- list(from = i, to = j,
                                          share = as.numeric(counts[[as.character(j)]]) /
                                            length(around))
    }
  }
  pairs
}

# The migration of a model resolved against its demes: list(kind = "island"
# with `rate`, or "pairs" with `pairs`, each list(from, to, value, share):
# the rate is value x share).
resolve_migration <- function(migration, demes, call, what = "migration") {
  if (is.null(migration)) return(list(kind = "pairs", pairs = list()))
  if (is.matrix(migration)) return(matrix_migration(migration, demes, call, what))
  if (!inherits(migration, "tarnwick_migration")) {
    stop_argument(sprintf(paste0(
      "the %s must be island_migration(M), stepping_stone(M, shape), ",
      "hierarchical_migration(within, between, groups), a square matrix ",
      "of rates or NULL"), what), call)
  }
  if (migration$kind == "island") return(list(kind = "island", rate = migration$rate))
  if (migration$kind == "hierarchical") {
    return(list(kind = "pairs", pairs = hierarchical_pairs(migration, demes, call, what)))
  }
  pairs <- stepping_stone_pairs(migration$shape, length(demes), call, what)
  pairs <- lapply(pairs, function(p) c(p, list(value = migration$rate)))
  list(kind = "pairs", pairs = pairs, shape = migration$shape)
}

describe_migration <- function(migration, resolved) {
  if (is.null(migration)) return("none")
  if (is.matrix(migration)) {
    return(sprintf("a matrix of rates (%d pairs of demes)", length(resolved$pairs)))
  }
  if (migration$kind == "island") {
    return(sprintf("island, M = %s (shared equally by the other demes)",
                   value_label(migration$rate)))
  }
  if (migration$kind == "hierarchical") {
    return(sprintf(paste0(
      "hierarchical island of %d groups (%s), M within = %s (shared equally by the other ",
      "demes of the group), M between = %s (shared equally by the demes of the other groups)"),
      length(migration$groups), paste(names(migration$groups), collapse = ", "),
      value_label(migration$within), value_label(migration$between)))
  }
  shape <- if (is.character(migration$shape)) migration$shape else
    sprintf("%d x %d torus", migration$shape[1], migration$shape[2])
  sprintf("stepping stone (%s), M = %s (shared equally by the neighbours)", shape,
          value_label(migration$rate))
}

# Events ------------------------------------------------------------------------

new_event <- function(type, time, ...) {
  structure(list(type = type, time = time, ...), class = "tarnwick_event")
}

check_deme_name <- function(x, name, call) {
  if (!(is.character(x) && length(x) == 1L && !is.na(x) && nzchar(x))) {
    stop_argument(sprintf("'%s' must be the name of one deme", name), call)
  }
  x
}

size_change <- function(time, deme, size) {
  call <- sys.call()
  new_event("size_change", check_model_value(time, "time", call, "nonnegative"),
            deme = check_deme_name(deme, "deme", call),
            size = check_model_value(size, "size", call, "positive"))
}

growth <- function(time, deme, rate) {
  call <- sys.call()
  new_event("growth", check_model_value(time, "time", call, "nonnegative"),
            deme = check_deme_name(deme, "deme", call),
            rate = check_model_value(rate, "growth rate", call, "finite"))
}

linear_growth <- function(time, deme, rate) {
  call <- sys.call()
  new_event("linear_growth", check_model_value(time, "time", call, "nonnegative"),
            deme = check_deme_name(deme, "deme", call),
            rate = check_model_value(rate, "growth rate", call, "finite"))
}

migration_change <- function(time, migration) {
  call <- sys.call()
  if (!is.null(migration) && !is.matrix(migration) && !inherits(migration, "tarnwick_migration")) {
    stop_argument(paste0("'migration' must be island_migration(M), stepping_stone(M, shape), ",
                         "hierarchical_migration(within, between, groups), ",
                         "a square matrix of rates or NULL"), call)
  }
  new_event("migration_change", check_model_value(time, "time", call, "nonnegative"),
            migration = migration)
}

merge_demes <- function(time, from, to) {
  call <- sys.call()
  new_event("merge_demes", check_model_value(time, "time", call, "nonnegative"),
            from = check_deme_name(from, "from", call), to = check_deme_name(to, "to", call))
}

admixture <- function(time, from, to, proportion) {
  call <- sys.call()
  new_event("admixture", check_model_value(time, "time", call, "nonnegative"),
            from = check_deme_name(from, "from", call), to = check_deme_name(to, "to", call),
            proportion = check_model_value(proportion, "proportion", call, "proportion"))
}

describe_event <- function(event) {
  switch(event$type,
    size_change = sprintf("size_change: deme %s takes size %s", event$deme,
                          value_label(event$size)),
    growth = sprintf("growth: deme %s grows at rate %s", event$deme, value_label(event$rate)),
    linear_growth = sprintf("linear_growth: deme %s grows by %s (size relative to N) per time unit",
                            event$deme, value_label(event$rate)),
    migration_change = sprintf("migration_change: migration becomes %s",
                               describe_migration(event$migration, event$resolved)),
    merge_demes = sprintf("merge_demes: lineages of %s move to %s; %s ends", event$from,
                          event$to, event$from),
    admixture = sprintf("admixture: each lineage of %s moves to %s with probability %s",
                        event$from, event$to, value_label(event$proportion))
  )
}

event_label <- function(event, i) {
  sprintf("event %d (%s at time %s)", i, event$type, value_label(event$time))
}

# The model -------------------------------------------------------------------

demography <- function(sizes, sampled = names(sizes), migration = NULL, events = list(),
                       conditions = character()) {
  call <- sys.call()
  demes <- names(sizes)
  if (is.null(demes) || anyNA(demes) || any(!nzchar(demes)) || anyDuplicated(demes) ||
      !(is.numeric(sizes) || is.list(sizes) || is.character(sizes)) || length(sizes) < 1L) {
    stop_argument(paste0("'sizes' must name every deme once, with its size relative to N ",
                         "(a number or a parameter name), e.g. c(A = 1, B = 0.5)"), call)
  }
  # A character vector may mix numbers written as text with parameter names.
  sizes <- lapply(demes, function(d) {
    size <- sizes[[d]]
    if (is.character(size) && length(size) == 1L && !is.na(suppressWarnings(as.numeric(size)))) {
      size <- as.numeric(size)
    }
    check_model_value(size, "size", call, "positive", owner = sprintf("deme '%s'", d))
  })
  names(sizes) <- demes
  if (!is.character(sampled) || length(sampled) < 1L || anyNA(sampled) ||
      anyDuplicated(sampled)) {
    stop_argument("'sampled' must name the sampled demes, each once", call)
  }
  unknown <- setdiff(sampled, demes)
  if (length(unknown) > 0L) {
    stop_argument(sprintf("'sampled' names an unknown deme '%s'", unknown[1]), call)
  }
  resolved <- resolve_migration(migration, demes, call)
  if (inherits(events, "tarnwick_event")) events <- list(events)
  if (!is.list(events) || !all(vapply(events, inherits, logical(1), "tarnwick_event"))) {
    stop_argument(paste0("'events' must be a list of events: size_change(), growth(), ",
                         "linear_growth(), migration_change(), merge_demes() or admixture()"),
                  call)
  }
  for (i in seq_along(events)) {
    events[[i]] <- check_event_demes(events[[i]], i, demes, call)
  }
  model <- structure(list(
    demes = demes, sizes = sizes, sampled = sampled, migration = migration,
    resolved_migration = resolved, events = events
  ), class = "tarnwick_demography")
  model$parameters <- model_parameters(model)
  check_parameter_names(model$parameters, call)
  model$conditions <- check_conditions(conditions, model$parameters, call)
  check_event_order(model, call)
  check_linear_sizes(model, call)
  check_lineages_meet(model, call)
  check_expected_events(model, 2 * length(sampled), call, max_events = max_events_option(call))
  model
}

check_event_demes <- function(event, i, demes, call) {
  label <- event_label(event, i)
  for (field in intersect(c("deme", "from", "to"), names(event))) {
    if (!(event[[field]] %in% demes)) {
      stop_argument(sprintf("%s names an unknown deme '%s'", label, event[[field]]), call)
    }
  }
  if (event$type %in% c("merge_demes", "admixture") && event$from == event$to) {
    stop_argument(sprintf("%s moves the lineages of deme '%s' into itself", label, event$from),
                  call)
  }
  if (event$type == "migration_change") {
    event$resolved <- resolve_migration(event$migration, demes, call,
                                        sprintf("migration of %s", label))
  }
  event
}

# Parameter names in the order they first appear: sizes, migration, events.
model_parameters <- function(model) {
  values <- c(unname(model$sizes), migration_values(model$resolved_migration))
  for (event in model$events) {
    values <- c(values, list(event$time), event[intersect(c("size", "rate", "proportion"),
                                                           names(event))])
    if (event$type == "migration_change") values <- c(values, migration_values(event$resolved))
  }
  names <- unlist(Filter(is.character, values))
  unique(as.character(names))
}

migration_values <- function(resolved) {
  if (resolved$kind == "island") return(list(resolved$rate))
  lapply(resolved$pairs, function(p) p$value)
}

# A parameter's range is passed to simulate_demography() by name in `...`,
# where R would take a name that is the start of one of its arguments (s for
# sample_size or size_stats) for that argument.
check_parameter_names <- function(parameters, call) {
  arguments <- setdiff(names(formals(simulate_demography)), "...")
  for (name in parameters) {
    taken <- arguments[startsWith(arguments, name)]
    if (length(taken) > 0L) {
      stop_argument(sprintf(paste0(
        "parameter '%s' would be taken for the argument '%s' of simulate_demography(): ",
        "choose a name that does not begin one of its arguments"), name, taken[1]), call)
    }
  }
  invisible(TRUE)
}

# Conditions between parameters, such as "t1 < t2": comparisons whose terms
# are the model's parameters and numbers.
check_conditions <- function(conditions, parameters, call) {
  if (!is.character(conditions) || anyNA(conditions)) {
    stop_argument("'conditions' must be a character vector of comparisons such as \"t1 < t2\"",
                  call)
  }
  for (condition in conditions) {
    expression <- tryCatch(str2lang(condition), error = function(e) NULL)
    comparison <- is.call(expression) &&
      as.character(expression[[1]]) %in% c("<", "<=", ">", ">=", "==", "!=")
    if (!comparison) {
      stop_argument(sprintf("condition \"%s\" must be a comparison such as \"t1 < t2\"",
                            condition), call)
    }
    unknown <- setdiff(all.vars(expression), parameters)
    if (length(unknown) > 0L) {
      stop_argument(sprintf("condition \"%s\" names '%s', which is no parameter of the model",
                            condition, unknown[1]), call)
    }
  }
  conditions
}

# The rows of `values` (a data frame of the parameters) that break a
# condition, and the first condition each breaks.
broken_conditions <- function(conditions, values) {
  broken <- rep(NA_character_, nrow(values))
  for (condition in conditions) {
    holds <- eval(str2lang(condition), values, baseenv())
    fails <- is.na(broken) & !(holds %in% TRUE)
    broken[fails] <- condition
  }
  broken
}

# Events whose times are numbers, in time order (ties in the order given);
# those timed by a parameter follow in the order given, since their order can
# change from row to row.
events_in_time_order <- function(model) {
  times <- vapply(model$events, function(e) if (is.numeric(e$time)) e$time else Inf, 0)
  order(times, seq_along(times))
}

# Merges of a model whose times are numbers: a merge into a deme that has
# ended, a deme that ends twice, a sampled deme that ends at time 0 (before
# its sample), and an event of a deme after it ended.
check_event_order <- function(model, call) {
  ended <- character()
  for (i in events_in_time_order(model)) {
    event <- model$events[[i]]
    if (!is.numeric(event$time)) next
    touched <- unlist(event[names(event) %in% c("deme", "from", "to")])
    gone <- touched[touched %in% ended]
    if (length(gone) > 0L) {
      stop_argument(sprintf("%s names deme '%s', which has ended by then (merged into another)",
                            event_label(event, i), gone[1]), call)
    }
    if (event$type == "merge_demes") {
      if (event$time == 0 && event$from %in% model$sampled) {
        stop_argument(sprintf("%s ends sampled deme '%s' at time 0, before its sample",
                              event_label(event, i), event$from), call)
      }
      ended <- c(ended, event$from)
    }
  }
  invisible(TRUE)
}

# A deme under linear growth must reach its next size event, or its end,
# at a size above 0 (a positive rate shrinks it going back); and it must
# reach one at all, since in its oldest epoch its size would fall to 0 or
# grow without bound. The model's numbers may be vectors, one value per row
# of `rows` (rows of the prior whose events all come in `order`); without
# rows, a model whose numbers that bear on it are not all known waits for
# the rows. With rows, the first row at fault and the message, or NULL.
check_linear_sizes <- function(model, call, rows = NULL, order = NULL) {
  events <- model$events
  linear <- which(vapply(events, function(e) e$type == "linear_growth", logical(1)))
  if (length(linear) == 0L) return(NULL)
  n <- if (is.null(rows)) 1L else length(rows)
  numbers <- c(list(model$sizes), lapply(events, function(e) e[c("time", "size", "rate")]))
  if (!all(vapply(unlist(numbers, recursive = FALSE), function(v) is.null(v) || is.numeric(v),
                  logical(1)))) {
    return(NULL)
  }
  if (is.null(order)) order <- events_in_time_order(model)
  fail <- function(row, message) {
    if (is.null(rows)) stop_argument(message, call)
    list(row = rows[row], message = sprintf("row %d of 'prior': %s", rows[row], message))
  }
  faults <- list()
  at <- function(x) rep_len(as.double(x), n)
  # Event i as row k has it.
  label <- function(i, k) {
    e <- events[[i]]
    e$time <- at(e$time)[k]
    event_label(e, i)
  }
  for (d in model$demes) {
    mine <- which(vapply(events, function(e) identical(e$deme, d) ||
                           (e$type == "merge_demes" && identical(e$from, d)), logical(1)))
    if (!any(mine %in% linear)) next
    size <- at(model$sizes[[d]])
    start <- rate <- slope <- at(0)
    since <- rep(NA_integer_, n)
    ended <- FALSE
    for (i in intersect(order, mine)) {
      e <- events[[i]]
      time <- at(e$time)
      then <- epoch_size_at(list(start = start, size = size, rate = rate, linear = slope), time)
      bad <- which(slope != 0 & !(then > 0))
      if (length(bad) > 0L) {
        k <- bad[1]
        faults[[length(faults) + 1L]] <- fail(k, sprintf(paste0(
          "%s lets deme '%s' shrink to a size of %s by time %s, its next size event: ",
          "a size must stay above 0"), label(since[k], k), d,
          format(signif(then[k], 3)), format(time[k])))
      }
      if (e$type == "merge_demes") {
        ended <- TRUE
        break
      }
      size <- if (e$type == "size_change") at(e$size) else then
      start <- time
      rate <- if (e$type == "growth") at(e$rate) else at(0)
      slope <- if (e$type == "linear_growth") at(e$rate) else at(0)
      if (e$type == "linear_growth") since[] <- i
    }
    open <- which(slope != 0)
    if (!ended && length(open) > 0L) {
      k <- open[1]
      faults[[length(faults) + 1L]] <- fail(k, sprintf(paste0(
        "%s holds in the oldest epoch of deme '%s', where its size would %s: end it with a ",
        "later size_change() or growth()"), label(since[k], k), d,
        if (slope[k] > 0) "fall to 0" else "grow without bound"))
    }
  }
  if (length(faults) == 0L) return(NULL)
  faults[[which.min(vapply(faults, function(f) f$row, 0))]]
}

# The size of a deme in `epoch` (list(start, size at start, rate of
# exponential growth, rate of linear growth)) at times t within it; the
# epoch's numbers may be vectors too, one per row.
epoch_size_at <- function(epoch, t) {
  since <- t - epoch$start
  exponential <- epoch$size * exp(-epoch$rate * since)
  n <- length(exponential)
  ifelse(rep_len(epoch$rate != 0, n), exponential,
         ifelse(rep_len(epoch$linear != 0, n), epoch$size - epoch$linear * since,
                rep_len(epoch$size, n)))
}

# The demes that lineages can move to in one step of a resolved migration,
# among the demes alive, with rates that are parameters taken as positive;
# for an island with a positive rate, "island" (every deme alive leads to
# every other one).
migration_neighbours <- function(resolved, n, alive) {
  out <- rep(list(integer()), n)
  if (resolved$kind == "island") {
    positive <- is.character(resolved$rate) || resolved$rate > 0
    return(if (positive && n > 1L) "island" else out)
  }
  for (p in resolved$pairs) {
    positive <- is.character(p$value) || p$value > 0
    if (positive && alive[p$to]) out[[p$from]] <- c(out[[p$from]], p$to)
  }
  out
}

reach_from <- function(start, neighbours, alive = rep(TRUE, length(start))) {
  if (identical(neighbours, "island")) return(if (any(start)) start | alive else start)
  seen <- start
  frontier <- which(start)
  while (length(frontier) > 0L) {
    nxt <- unique(unlist(neighbours[frontier]))
    nxt <- nxt[!seen[nxt]]
    seen[nxt] <- TRUE
    frontier <- nxt
  }
  seen
}

# A model in which some sampled lineages can never meet would run for ever:
# the demes their lineages can reach, epoch after epoch (merges and pulses
# carry them on), must form one closed class in the oldest epoch. Checked
# when every event time is a number; parameters of rates count as positive
# here, and each row is checked with its own values before the run.
check_lineages_meet <- function(model, call) {
  if (!all(vapply(model$events, function(e) is.numeric(e$time), logical(1)))) {
    return(invisible(TRUE))
  }
  n <- length(model$demes)
  alive <- rep(TRUE, n)
  reach <- model$demes %in% model$sampled
  migration <- model$resolved_migration
  for (i in events_in_time_order(model)) {
    event <- model$events[[i]]
    reach <- reach_from(reach, migration_neighbours(migration, n, alive), alive)
    if (event$type == "migration_change") migration <- event$resolved
    if (event$type %in% c("merge_demes", "admixture")) {
      from <- match(event$from, model$demes)
      to <- match(event$to, model$demes)
      moves <- event$type == "merge_demes" || is.character(event$proportion) ||
        event$proportion > 0
      if (moves && reach[from]) reach[to] <- TRUE
      if (event$type == "merge_demes") {
        reach[from] <- FALSE
        alive[from] <- FALSE
      }
    }
  }
  neighbours <- migration_neighbours(migration, n, alive)
  # An island joins every deme alive: one class.
  if (identical(neighbours, "island")) return(invisible(TRUE))
  reach <- reach_from(reach, neighbours)
  # All lineages end in closed classes of the oldest epoch; they can all meet
  # when one class is open to all of them: a deme r that every deme they can
  # reach leads to. Found by walking down from a reached deme to a deme that
  # everything it reaches leads back to.
  into <- rep(list(integer()), n)
  for (i in seq_len(n)) for (j in neighbours[[i]]) into[[j]] <- c(into[[j]], i)
  within <- function(x) lapply(x, function(v) v[reach[v]])
  forward <- within(neighbours)
  backward <- within(into)
  root <- which(reach)[1]
  repeat {
    ahead <- reach_from(seq_len(n) == root, forward)
    back <- reach_from(seq_len(n) == root, backward)
    escaped <- which(ahead & !back)
    if (length(escaped) == 0L) break
    root <- escaped[1]
  }
  stranded <- which(reach & !back)
  if (length(stranded) > 0L) {
    # Name a deme of the sample whose lineages may end apart from root's.
    sampled <- which(model$demes %in% model$sampled)
    apart <- sampled[vapply(sampled, function(s) {
      any(reach_from(seq_len(n) == s, forward)[stranded])
    }, logical(1))]
    first <- if (length(apart) > 0L) apart[1] else stranded[1]
    other <- setdiff(sampled, first)
    second <- if (length(other) > 0L) other[1] else root
    named <- model$demes[sort(c(first, second))]
    stop_argument(sprintf(paste0(
      "lineages in demes '%s' and '%s' can never meet: no path of migration joins them ",
      "and no later merge brings them together"), named[1], named[2]), call)
  }
  invisible(TRUE)
}

# Migrations per genealogy, estimated as the lineages of a sample times the
# fastest rate at which a lineage leaves its deme times the time to their
# common ancestor: the last event's time plus the time two lineages of the
# oldest demes take to meet (half their summed size, plus the island's
# (demes - 1) / (2 M) at the slowest rate of leaving). A parameter takes the
# value that `values` gives it (simulate_demography(): the largest of its
# column); without one the check waits for it.
check_expected_events <- function(model, lineages, call, values = list(),
                                  max_events = default_max_events) {
  number <- function(v) if (is.character(v)) values[[v]] else v
  numbers <- c(unname(model$sizes), migration_values(model$resolved_migration),
               lapply(model$events, function(e) e$time))
  numbers <- lapply(numbers, number)
  if (any(vapply(numbers, is.null, logical(1)))) return(invisible(TRUE))
  n <- length(model$demes)
  resolved <- model$resolved_migration
  leaving <- if (resolved$kind == "island") {
    if (n > 1L) rep(number(resolved$rate), n) else 0
  } else {
    rates <- vapply(resolved$pairs, function(p) number(p$value) * p$share, 0)
    from <- vapply(resolved$pairs, function(p) as.integer(p$from), 0L)
    as.vector(tapply(c(rates, rep(0, n)), c(from, seq_len(n)), sum))
  }
  if (!any(leaving > 0)) return(invisible(TRUE))
  slowest <- min(leaving[leaving > 0])
  last <- max(c(0, vapply(model$events, function(e) number(e$time), 0)))
  meeting <- sum(vapply(model$sizes, number, 0)) / 2 + (n - 1) / (2 * slowest)
  expected <- lineages * max(leaving) * (last + meeting)
  if (expected > max_events) {
    stop_argument(sprintf(paste0(
      "the model would take of the order of %.1e events per genealogy (a lineage leaves its ",
      "deme at rates up to %s, over about %s time units), more than the bound of %s ",
      "(option 'tarnwick.max_events')"), expected,
      format(signif(max(leaving), 3)), format(signif(last + meeting, 3)), format(max_events)),
      call)
  }
  invisible(TRUE)
}

# Printing --------------------------------------------------------------------

print.tarnwick_demography <- function(x, ...) {
  cat(sprintf("Demographic model of %d deme%s (%d sampled)\n", length(x$demes),
              if (length(x$demes) == 1L) "" else "s", length(x$sampled)))
  shown <- utils::head(seq_along(x$demes), 20L)
  cat("Demes (size relative to N; * sampled):\n")
  for (i in shown) {
    cat(sprintf("  %s%s  size %s\n", x$demes[i], if (x$demes[i] %in% x$sampled) "*" else "",
                value_label(x$sizes[[i]])))
  }
  if (length(x$demes) > length(shown)) {
    cat(sprintf("  ... and %d more\n", length(x$demes) - length(shown)))
  }
  cat("Epochs, from the present back:\n")
  order <- events_in_time_order(x)
  start <- "0"
  cat(sprintf("  from time 0: migration %s\n",
              describe_migration(x$migration, x$resolved_migration)))
  for (i in order) {
    event <- x$events[[i]]
    cat(sprintf("  at time %s: %s\n", value_label(event$time), describe_event(event)))
  }
  if (length(x$parameters) > 0L) {
    cat("Parameters (columns of the prior):", paste(x$parameters, collapse = ", "), "\n")
  }
  if (length(x$conditions) > 0L) {
    cat("Conditions:", paste(x$conditions, collapse = "; "), "\n")
  }
  invisible(x)
}
