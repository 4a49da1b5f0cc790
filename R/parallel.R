# Running the chunks of a prior anywhere but on the caller's own stream: on
# the workers of a cluster of package parallel, through future.apply under the
# user's future::plan(), or one chunk in this process (an array job). Every
# chunk is a task that carries its stream, so the table depends on the seed
# and the number of chunks only, never on where or in which order the chunks
# ran. Every task also carries the identity of its call and chunk, and every
# result is checked against it.
#
# By concern: parallel_chunks.R (how a prior is cut and the pieces joined,
# here or elsewhere), parallel_streams.R (the random stream of a chunk),
# parallel_workers.R (the task a worker runs), parallel_cluster.R (clusters
# started for a call, and what a user's cluster still owes across calls),
# parallel_scheduler.R (chunks to the workers of a cluster), parallel_future.R
# and parallel_array.R (the other two places a chunk can run).

# What lives for the session: a counter of calls (for their identities), the
# results the workers of users' clusters still owe, the process ids of the
# workers of the running call's own cluster, and a hook for tests.
.tarnwick_state <- new.env(parent = emptyenv())
.tarnwick_state$calls <- 0L
.tarnwick_state$outstanding <- list()
.tarnwick_state$local_pids <- NULL
.tarnwick_state$chunk_hook <- NULL

check_cluster <- function(cl, call) {
  if (is.null(cl) || inherits(cl, "cluster") || identical(cl, "future") ||
      (is_whole_number(cl) && cl >= 1 && cl <= 1024)) {
    return(invisible(TRUE))
  }
  stop_argument(paste0(
    "'cl' must be NULL, a number of local workers, a cluster of package parallel ",
    "or \"future\""
  ), call)
}

require_suggested <- function(package, purpose, call = NULL) {
  if (!requireNamespace(package, quietly = TRUE)) {
    stop_tarnwick(sprintf("%s needs package %s: install it with install.packages(\"%s\")",
                          purpose, package, package), call)
  }
  invisible(TRUE)
}

# For tests: a function called with the chunk number after each chunk of a
# cluster run has come back.
set_chunk_hook <- function(hook) {
  .tarnwick_state$chunk_hook <- hook
  invisible()
}
