# plot() of a demographic model, in base graphics: each deme a bar over
# time (the present at the bottom), as wide as its size (on a square-root
# scale, so that a bottleneck stays visible), narrowing or widening through
# growth (exponential or linear); merges as solid arrows from the deme that ends into the one that
# receives its lineages, pulses as dashed arrows, migration as grey arrows
# between the bars at the middle of each epoch.

plot.tarnwick_demography <- function(x, values = list(), max_time = NULL, ...) {
  call <- sys.call()
  if (!is.null(max_time) && !(is.numeric(max_time) && length(max_time) == 1L &&
                              is.finite(max_time) && max_time > 0)) {
    stop_argument("'max_time' must be NULL or a finite number above 0", call)
  }
  model <- numeric_model(x, values, call)
  histories <- deme_histories(model)
  times <- c(0, vapply(model$events, function(e) e$time, 0))
  if (is.null(max_time)) max_time <- if (max(times) > 0) 1.25 * max(times) else 1
  n <- length(model$demes)
  # A deme's size is largest at one edge of an epoch.
  widest <- max(unlist(lapply(histories, function(h) {
    starts <- vapply(h$epochs, function(e) e$start, 0)
    older <- pmin(c(starts[-1], Inf), h$end, max_time)
    unlist(lapply(seq_along(h$epochs), function(k) {
      e <- h$epochs[[k]]
      if (e$start >= older[k]) e$size else epoch_size_at(e, c(e$start, older[k]))
    }))
  })))
  half_width <- function(size) 0.4 * sqrt(size / widest)
  graphics::plot.new()
  graphics::plot.window(xlim = c(0.4, n + 0.6), ylim = c(0, max_time))
  graphics::axis(1, at = seq_len(n), labels = model$demes, tick = FALSE)
  graphics::axis(2)
  graphics::title(ylab = "time back (4N generations)", ...)
  graphics::box()
  for (i in seq_len(n)) {
    h <- histories[[i]]
    top <- min(h$end, max_time)
    starts <- vapply(h$epochs, function(e) e$start, 0)
    for (k in seq_along(h$epochs)) {
      e <- h$epochs[[k]]
      if (e$start >= top) break
      older <- min(if (k < length(starts)) starts[k + 1L] else Inf, top)
      t <- seq(e$start, older, length.out = if (e$rate == 0) 2L else 30L)
      w <- half_width(epoch_size_at(e, t))
      sampled <- model$demes[i] %in% model$sampled
      graphics::polygon(c(i - w, rev(i + w)), c(t, rev(t)),
                        col = if (sampled) "grey70" else "grey90", border = "grey30")
    }
  }
  for (e in model$events) {
    if (!(e$type %in% c("merge_demes", "admixture")) || e$time > max_time) next
    from <- match(e$from, model$demes)
    to <- match(e$to, model$demes)
    graphics::arrows(from, e$time, to, e$time, length = 0.08,
                     lty = if (e$type == "merge_demes") 1 else 2, lwd = 1.5)
    if (e$type == "admixture") {
      graphics::text((from + to) / 2, e$time, format(e$proportion, digits = 2), pos = 3,
                     cex = 0.8)
    }
  }
  epochs <- migration_epochs(model)
  if (n <= 30L) {
    for (k in seq_along(epochs)) {
      younger <- epochs[[k]]$start
      older <- min(if (k < length(epochs)) epochs[[k + 1L]]$start else max_time, max_time)
      if (younger >= max_time) next
      at <- (younger + older) / 2
      rates <- epochs[[k]]$rates
      for (i in seq_len(n)) for (j in seq_len(n)) {
        alive <- histories[[i]]$end > at && histories[[j]]$end > at
        if (rates[i, j] > 0 && alive) {
          graphics::arrows(i, at + 0.01 * max_time * sign(j - i), j,
                           at + 0.01 * max_time * sign(j - i), length = 0.05,
                           col = "grey50", lwd = 0.8)
        }
      }
    }
  }
  invisible(x)
}
