# Clusters of package parallel: the local cluster a call starts for itself
# (cl = n) and stops before it returns, and the record of what the workers
# of a user's cluster still owe after an interrupted call, which the next
# call on that cluster collects.

# Runs run(cluster) with `cl` as a cluster: a number of workers starts one
# for this call, which is stopped however run() ends (terminated when it was
# interrupted); a cluster of the user's is handed on as it is.
with_local_cluster <- function(cl, run) {
  if (!is_whole_number(cl)) {
    return(run(cl))
  }
  local <- start_local_cluster(as.integer(cl))
  finished <- FALSE
  .tarnwick_state$local_pids <- local$pids
  on.exit({
    .tarnwick_state$local_pids <- NULL
    stop_local_cluster(local, interrupted = !finished)
  }, add = TRUE)
  value <- run(local$cl)
  finished <- TRUE
  value
}

# A cluster that with_local_cluster() started: its workers serve this call
# only and are stopped with it, so nothing of theirs outlives the call.
is_own_cluster <- function(cl) {
  isTRUE(attr(cl, "tarnwick_own"))
}

# Local workers started for one call; their process ids let an interrupted
# call stop them even in the middle of a chunk. Both ends of every socket
# send without delay: with Nagle's algorithm and delayed acknowledgements, a
# message of a few kilobytes (a chunk's task or result) waits about 40 ms per
# direction, which for chunks of a second is a tenth of the run.
start_local_cluster <- function(workers) {
  socket_options <- options(socketOptions = "no-delay")
  on.exit(options(socket_options), add = TRUE)
  cl <- make_local_psock_cluster(workers)
  pids <- tryCatch(unlist(parallel::clusterCall(cl, Sys.getpid)), error = function(e) {
    parallel::stopCluster(cl)
    stop(e)
  })
  parallel::clusterCall(cl, .libPaths, unique(c(tarnwick_library(), .libPaths())))
  attr(cl, "tarnwick_own") <- TRUE
  list(cl = cl, pids = pids)
}

# parallel listens for its workers on one port per session; another process
# of the machine may hold that port just then (another R session starting
# its workers, say), and the call would fail for nothing. A few other ports
# are tried, chosen from the process id and the clock: a draw from R's
# generator would change the caller's random stream, and so the table.
make_local_psock_cluster <- function(workers, attempts = 5L) {
  rscript_args <- c("-e", shQuote("options(socketOptions = 'no-delay')"))
  port <- NULL
  for (attempt in seq_len(attempts)) {
    cl <- tryCatch(
      if (is.null(port)) {
        parallel::makePSOCKcluster(workers, rscript_args = rscript_args)
      } else {
        parallel::makePSOCKcluster(workers, rscript_args = rscript_args, port = port)
      },
      error = function(e) e
    )
    if (!inherits(cl, "error")) return(cl)
    if (attempt == attempts || !grepl("port [0-9]+ cannot be opened", conditionMessage(cl))) {
      stop(cl)
    }
    port <- 11000L + (Sys.getpid() + 7919L * attempt +
                        as.integer(unclass(Sys.time()) %% 100000)) %% 1000L
  }
}

# Asked to finish (an interrupt makes a worker drop its chunk and read the
# request to quit), then terminated if still there after half a second.
stop_local_cluster <- function(local, interrupted) {
  try(parallel::stopCluster(local$cl), silent = TRUE)
  if (!interrupted) {
    return(invisible())
  }
  pids <- local$pids
  for (signal in c(tools::SIGINT, tools::SIGTERM, tools::SIGKILL)) {
    pids <- pids[vapply(pids, process_running, logical(1))]
    if (length(pids) == 0L) break
    tools::pskill(pids, signal)
    for (wait in 1:50) {
      if (!any(vapply(pids, process_running, logical(1)))) break
      Sys.sleep(0.01)
    }
  }
  invisible()
}

# Whether a process still runs. A worker that has ended stays a zombie until
# its parent reaps it, and the workers' parent is whatever adopted them (init,
# or a container's first process, which may reap only every second or two):
# on Linux its state says it has ended, where a signal 0 would still reach it.
process_running <- function(pid) {
  stat <- file.path("/proc", pid, "stat")
  if (file.exists(stat)) {
    fields <- tryCatch(readLines(stat, n = 1L, warn = FALSE), error = function(e) "")
    state <- sub("^.*[)] ([A-Za-z]).*$", "\\1", fields)
    return(length(state) == 1L && nzchar(state) && !(state %in% c("Z", "X")))
  }
  isTRUE(tools::pskill(pid, 0L))
}

describe_workers <- function(nodes) {
  sprintf("worker%s %s", if (length(nodes) == 1L) "" else "s",
          paste(nodes, collapse = ", "))
}

# The tasks sent to a worker of a user's cluster whose results have not come
# back, so that a call after an interrupted one knows what the worker still
# owes and discards it. Tags are "call id|chunk".
outstanding_index <- function(node) {
  for (i in seq_along(.tarnwick_state$outstanding)) {
    if (identical(.tarnwick_state$outstanding[[i]]$node, node)) return(i)
  }
  0L
}

outstanding_tags <- function(node) {
  i <- outstanding_index(node)
  if (i == 0L) character() else .tarnwick_state$outstanding[[i]]$tags
}

set_outstanding_tags <- function(node, tags) {
  i <- outstanding_index(node)
  if (length(tags) == 0L) {
    if (i > 0L) .tarnwick_state$outstanding[[i]] <- NULL
  } else if (i == 0L) {
    .tarnwick_state$outstanding[[length(.tarnwick_state$outstanding) + 1L]] <-
      list(node = node, tags = tags)
  } else {
    .tarnwick_state$outstanding[[i]]$tags <- tags
  }
}
