# The chunks of a prior: consecutive runs of its rows, simulated one after the
# other on the caller's stream, or each on a stream of its own wherever the
# call sends them; and the pieces joined back in the order of the rows, a
# failure included.

# Several chunks per worker, so that a progress bar moves while the workers
# compute and the last chunks, taken by whichever worker is free, leave
# little idle time at the end; a chunk costs about a millisecond of its own
# on local workers (100 chunks of 100 short rows: 0.14 s against 0.03 s for
# one chunk).
default_chunks <- function(cl, progress) {
  if (is.null(cl)) {
    return(if (progress) 100L else 1L)
  }
  workers <- if (identical(cl, "future")) {
    require_suggested("future.apply", "cl = \"future\"")
    future_workers()
  } else if (inherits(cl, "cluster")) {
    length(cl)
  } else {
    as.integer(cl)
  }
  8L * workers
}

# Consecutive runs of rows, as equal in size as possible, the larger first;
# never more chunks than data sets.
chunk_ranges <- function(nsets, chunks) {
  if (nsets == 0L) {
    return(list(integer()))
  }
  chunks <- min(chunks, nsets)
  sizes <- rep(nsets %/% chunks, chunks) + (seq_len(chunks) <= nsets %% chunks)
  ends <- cumsum(sizes)
  lapply(seq_len(chunks), function(i) seq.int(ends[i] - sizes[i] + 1L, ends[i]))
}

describe_chunk <- function(chunk, chunks, rows) {
  sprintf("chunk %d of %d (data sets %d to %d)", chunk, chunks, min(rows), max(rows))
}

new_progress_bar <- function(progress, nsets) {
  if (!progress || nsets == 0L) {
    return(NULL)
  }
  utils::txtProgressBar(min = 0, max = nsets, style = 3)
}

# The table of a prior cut into `ranges`: here on R's own stream when no
# cluster and no array chunk is asked for, else on the chunks' own streams.
run_chunks <- function(prior, settings, ranges, cl, chunk, progress, call) {
  if ((is.null(cl) && is.null(chunk)) || nrow(prior) == 0L) {
    return(run_chunks_here(prior, settings, ranges, progress, call))
  }
  run_chunks_on_streams(prior, settings, ranges, cl, chunk, progress, call)
}

# The chunks run one after the other in this process, on R's own stream:
# nothing draws between two chunks, so the table is the one a single chunk
# would have given.
run_chunks_here <- function(prior, settings, ranges, progress, call) {
  bar <- new_progress_bar(progress, nrow(prior))
  on.exit(if (!is.null(bar)) close(bar), add = TRUE)
  pieces <- vector("list", length(ranges))
  for (i in seq_along(ranges)) {
    rows <- ranges[[i]]
    chunk_settings <- settings
    chunk_settings$offset <- if (length(rows) > 0L) min(rows) - 1L else 0L
    pieces[[i]] <- tryCatch(
      simulate_chunk(prior[rows, , drop = FALSE], chunk_settings),
      error = function(e) {
        if (inherits(e, "tarnwick_error") && !is.null(e$partial)) {
          # The failure names the row of the whole prior.
          before <- seq_len(i - 1L)
          stop_after_chunks(e, prior[unlist(ranges[before]), , drop = FALSE], pieces[before],
                            ranges[before], call)
        }
        if (length(ranges) == 1L) stop_tarnwick(conditionMessage(e), call)
        stop_tarnwick(paste0(describe_chunk(i, length(ranges), rows), " failed: ",
                             conditionMessage(e)), call)
      }
    )
    if (!is.null(bar)) utils::setTxtProgressBar(bar, max(c(0L, rows)))
  }
  bind_chunks(pieces, ranges)
}

# The chunk streams for a run that is not on the caller's own stream, the
# tasks, and their results bound in chunk order. `chunk` (an array job) runs
# only that chunk, here.
run_chunks_on_streams <- function(prior, settings, ranges, cl, chunk, progress, call) {
  tasks <- chunk_tasks(prior, settings, ranges, chunk_streams(length(ranges)))
  if (!is.null(chunk)) {
    return(run_array_chunk(tasks, chunk, prior, settings, ranges, call))
  }
  results <- if (identical(cl, "future")) {
    run_tasks_future(tasks, progress, call)
  } else {
    run_tasks_on_cluster(tasks, cl, progress, call)
  }
  bind_results(results, tasks, ranges, ranges, call)
}

# Results checked against their tasks; the first failure stops the call,
# else the values are bound, numbering genotype sets along `numbering`.
bind_results <- function(results, tasks, ranges, numbering, call) {
  check_results(results, tasks[seq_along(results)], call)
  failed <- which(!vapply(results, function(r) isTRUE(r$ok), logical(1)))
  if (length(failed) > 0L) {
    stop_chunk_failed(failed[1], results, tasks, ranges, call)
  }
  bind_chunks(lapply(results, `[[`, "value"), numbering)
}

check_results <- function(results, tasks, call) {
  for (i in seq_along(tasks)) {
    if (!identical(results[[i]]$call, tasks[[i]]$call) ||
        !identical(results[[i]]$chunk, tasks[[i]]$chunk)) {
      stop_tarnwick(sprintf(
        "the result received for chunk %d of %d belongs to another call or chunk",
        tasks[[i]]$chunk, tasks[[i]]$chunks
      ), call)
    }
  }
}

# The failure of the first failing chunk, with the rows of the chunks before
# it in `partial` when the failure brings its own.
stop_chunk_failed <- function(i, results, tasks, ranges, call) {
  error <- results[[i]]$error
  if (inherits(error, "tarnwick_error") && !is.null(error$partial)) {
    before <- seq_len(i - 1L)
    stop_after_chunks(error, do.call(rbind, lapply(tasks[before], `[[`, "prior")),
                      lapply(results[before], `[[`, "value"), ranges[before], call)
  }
  stop_tarnwick(paste0(describe_chunk(tasks[[i]]$chunk, tasks[[i]]$chunks, ranges[[i]]),
                       " failed: ", conditionMessage(error)), call)
}

# A chunk's failure that carries the rows the chunk completed, raised again
# for the user's call with the rows of the chunks before it (their prior
# rows, then their statistics) in front.
stop_after_chunks <- function(error, prior, pieces, ranges, call) {
  if (length(pieces) > 0L) {
    stats <- bind_chunks(pieces, ranges)$stats
    error$partial <- rbind(cbind(prior, as.data.frame(stats)), error$partial)
    rownames(error$partial) <- NULL
  }
  error$call <- call
  stop(error)
}

# Chunk results in chunk order: statistics by rows; genotypes, when the
# chunks carry them, with `set` counted from the chunk's first row.
bind_chunks <- function(pieces, ranges) {
  stats <- do.call(rbind, lapply(pieces, `[[`, "stats"))
  if (is.null(stats)) {
    stats <- matrix(double(), 0L, length(stats_names), dimnames = list(NULL, stats_names))
  }
  bound <- list(stats = stats)
  if (!is.null(pieces[[1]]$genotypes)) {
    bound$genotypes <- do.call(rbind, lapply(seq_along(pieces), function(i) {
      genotypes <- pieces[[i]]$genotypes
      if (length(ranges[[i]]) > 0L) genotypes$set <- genotypes$set + min(ranges[[i]]) - 1L
      genotypes
    }))
    rownames(bound$genotypes) <- NULL
  }
  bound
}
