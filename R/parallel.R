# Running the chunks of a prior on the workers of a cluster of package
# parallel. Chunk i always runs on stream i of L'Ecuyer-CMRG, derived from the
# caller's random state, so the table depends on the seed and the number of
# chunks but not on the number of workers or on which worker runs what.

check_cluster <- function(cl, call) {
  if (is.null(cl) || inherits(cl, "cluster") ||
      (is_whole_number(cl) && cl >= 1 && cl <= 1024)) {
    return(invisible(TRUE))
  }
  stop_argument("'cl' must be NULL, a number of local workers or a cluster of package parallel",
                call)
}

cluster_size <- function(cl) {
  if (inherits(cl, "cluster")) length(cl) else as.integer(cl)
}

# One draw from the caller's stream seeds the chunk streams, so consecutive
# runs differ and set.seed() reproduces them. The caller's generator kind is
# left as it was.
chunk_streams <- function(n) {
  first_seed <- sample.int(.Machine$integer.max, 1L)
  saved <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
  on.exit(assign(".Random.seed", saved, envir = globalenv()), add = TRUE)
  set.seed(first_seed, kind = "L'Ecuyer-CMRG")
  stream <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
  streams <- vector("list", n)
  for (i in seq_len(n)) {
    streams[[i]] <- stream
    stream <- parallel::nextRNGStream(stream)
  }
  streams
}

# Sent to the workers with the global environment as its enclosure, so that a
# worker can unserialise it before Tarnwick is loaded there. It never lets an
# error escape: the caller reports it with the chunk it belongs to.
chunk_worker <- function(task) {
  run <- function() {
    if (!requireNamespace("Tarnwick", quietly = TRUE)) {
      .libPaths(c(task$lib_paths, .libPaths()))
      if (!requireNamespace("Tarnwick", quietly = TRUE)) {
        stop("package Tarnwick is not installed on this worker", call. = FALSE)
      }
    }
    run_chunk <- get("run_chunk_on_stream", envir = asNamespace("Tarnwick"))
    run_chunk(task)
  }
  tryCatch(list(ok = TRUE, chunk = run()),
           error = function(e) list(ok = FALSE, message = conditionMessage(e)))
}

run_chunk_on_stream <- function(task) {
  installed <- as.character(utils::packageVersion("Tarnwick"))
  if (!identical(installed, task$version)) {
    stop(sprintf("this worker has Tarnwick %s but the caller has %s", installed,
                 task$version), call. = FALSE)
  }
  had_seed <- exists(".Random.seed", envir = globalenv(), inherits = FALSE)
  if (had_seed) saved <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
  on.exit(if (had_seed) {
    assign(".Random.seed", saved, envir = globalenv())
  } else {
    rm(".Random.seed", envir = globalenv())
  }, add = TRUE)
  assign(".Random.seed", task$stream, envir = globalenv())
  simulate_chunk(task$prior, task$settings)
}

run_chunks_on_cluster <- function(prior, settings, ranges, cl, progress, call) {
  if (!inherits(cl, "cluster")) {
    cl <- parallel::makePSOCKcluster(as.integer(cl))
    on.exit(parallel::stopCluster(cl), add = TRUE)
    parallel::clusterCall(cl, .libPaths, .libPaths())
  }
  streams <- chunk_streams(length(ranges))
  version <- as.character(utils::packageVersion("Tarnwick"))
  tasks <- lapply(seq_along(ranges), function(i) {
    list(prior = prior[ranges[[i]], , drop = FALSE], settings = settings,
         stream = streams[[i]], lib_paths = .libPaths(), version = version)
  })
  worker <- chunk_worker
  environment(worker) <- globalenv()

  bar <- new_progress_bar(progress, nrow(prior))
  on.exit(if (!is.null(bar)) close(bar), add = TRUE)
  results <- vector("list", length(tasks))
  # Rounds of one chunk per worker, so that the bar moves as rounds finish.
  for (first in seq.int(1L, length(tasks), by = length(cl))) {
    round <- first:min(length(tasks), first + length(cl) - 1L)
    # A worker's own errors come back as results; what is raised here is the
    # cluster failing (a worker lost, say), which cannot be pinned on a chunk.
    results[round] <- tryCatch(
      parallel::clusterApply(cl, tasks[round], worker),
      error = function(e) {
        stop_tarnwick(sprintf("the cluster failed while running chunks %d to %d of %d: %s",
                              min(round), max(round), length(tasks), conditionMessage(e)),
                      call)
      }
    )
    for (i in round) {
      if (!isTRUE(results[[i]]$ok)) {
        stop_tarnwick(paste0(describe_chunk(i, ranges), " failed: ",
                             results[[i]]$message), call)
      }
    }
    if (!is.null(bar)) utils::setTxtProgressBar(bar, max(ranges[[max(round)]]))
  }
  bind_chunks(lapply(results, `[[`, "chunk"), ranges)
}
