# Running the chunks of a prior anywhere but on the caller's own stream: on
# the workers of a cluster of package parallel, through future.apply under the
# user's future::plan(), or one chunk in this process (an array job). Every
# chunk is a task that carries its stream, so the table depends on the seed
# and the number of chunks only, never on where or in which order the chunks
# ran. Every task also carries the identity of its call and chunk, and every
# result is checked against it.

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

# An array job computes chunk `chunk` of `chunks` and nothing else, so the
# chunk count must be the one every job of the array is given.
check_chunk <- function(chunk, chunks, cl, call) {
  if (is.null(chunk)) {
    return(NULL)
  }
  if (is.null(chunks)) {
    stop_argument("'chunk' needs 'chunks', the number of chunks of the whole table", call)
  }
  if (!is.null(cl)) {
    stop_argument("'chunk' computes one chunk in this process: 'cl' must be NULL", call)
  }
  check_whole_number(chunk, "chunk", 1L, call, max = chunks, max_name = "chunks")
}

future_workers <- function() {
  workers <- future::nbrOfWorkers()
  if (is.finite(workers)) as.integer(workers) else 25L
}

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

require_suggested <- function(package, purpose, call = NULL) {
  if (!requireNamespace(package, quietly = TRUE)) {
    stop_tarnwick(sprintf("%s needs package %s: install it with install.packages(\"%s\")",
                          purpose, package, package), call)
  }
  invisible(TRUE)
}

# One draw from the caller's stream seeds the chunk streams, so consecutive
# runs differ and set.seed() reproduces them: chunk i gets the i-th stream of
# L'Ecuyer-CMRG from there. The caller's generator kind is left as it was.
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

# The generator a chunk draws from: Mersenne-Twister, as fast as the
# caller's default, with all 624 words of its state taken from the first 624
# uniforms of the chunk's L'Ecuyer-CMRG stream. The normal and sample kinds
# stay those of the stream (the caller's).
chunk_generator_state <- function(stream) {
  saved <- get0(".Random.seed", envir = globalenv(), inherits = FALSE)
  on.exit(restore_random_seed(saved), add = TRUE)
  assign(".Random.seed", stream, envir = globalenv())
  words <- floor(stats::runif(624L) * 2^32)
  words <- ifelse(words >= 2^31, words - 2^32, words)
  mersenne_twister <- 3L
  c(stream[1] %/% 100L * 100L + mersenne_twister, 624L, as.integer(words))
}

restore_random_seed <- function(saved) {
  if (is.null(saved)) {
    if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
      rm(".Random.seed", envir = globalenv())
    }
  } else {
    assign(".Random.seed", saved, envir = globalenv())
  }
}

# The library this process loaded Tarnwick from: workers load it from there,
# so a package loaded with library(lib.loc = ) runs on them too.
tarnwick_library <- function() {
  dirname(getNamespaceInfo("Tarnwick", "path"))
}

.tarnwick_state <- new.env(parent = emptyenv())
.tarnwick_state$calls <- 0L
.tarnwick_state$outstanding <- list()
.tarnwick_state$chunk_hook <- NULL

# Unique within this session and across sessions sharing a cluster, without
# drawing from R's generator.
new_call_id <- function() {
  .tarnwick_state$calls <- .tarnwick_state$calls + 1L
  sprintf("%s:%d:%d:%s", Sys.info()[["nodename"]], Sys.getpid(), .tarnwick_state$calls,
          format(Sys.time(), "%Y%m%d%H%M%OS6"))
}

chunk_tasks <- function(prior, settings, ranges, streams) {
  call_id <- new_call_id()
  library <- tarnwick_library()
  version <- as.character(getNamespaceVersion("Tarnwick"))
  lapply(seq_along(ranges), function(i) {
    rows <- ranges[[i]]
    chunk_settings <- settings
    chunk_settings$offset <- min(rows) - 1L
    list(call = call_id, chunk = i, chunks = length(ranges),
         prior = prior[rows, , drop = FALSE], settings = chunk_settings,
         stream = streams[[i]], library = library, version = version)
  })
}

# Sent to the workers with the global environment as its enclosure, so that a
# worker can unserialise it before Tarnwick is loaded there. It never lets an
# error escape: the caller reports it with the chunk it belongs to.
chunk_worker <- function(task) {
  tryCatch({
    if (!isNamespaceLoaded("Tarnwick")) {
      from_caller <- dir.exists(file.path(task$library, "Tarnwick")) &&
        !inherits(try(loadNamespace("Tarnwick", lib.loc = task$library), silent = TRUE),
                  "try-error")
      if (!from_caller && !requireNamespace("Tarnwick", quietly = TRUE)) {
        stop(sprintf("package Tarnwick is not installed on this worker (nor in %s)",
                     task$library), call. = FALSE)
      }
    }
    run_task <- get("run_chunk_task", envir = asNamespace("Tarnwick"))
    run_task(task)
  }, error = function(e) {
    e$call <- NULL
    list(call = task$call, chunk = task$chunk, ok = FALSE, error = e)
  })
}

run_chunk_task <- function(task) {
  loaded <- as.character(getNamespaceVersion("Tarnwick"))
  if (!identical(loaded, task$version)) {
    stop(sprintf("this worker has Tarnwick %s but the caller has %s", loaded, task$version),
         call. = FALSE)
  }
  saved <- get0(".Random.seed", envir = globalenv(), inherits = FALSE)
  on.exit(restore_random_seed(saved), add = TRUE)
  assign(".Random.seed", chunk_generator_state(task$stream), envir = globalenv())
  value <- simulate_chunk(task$prior, task$settings)
  list(call = task$call, chunk = task$chunk, ok = TRUE, value = value)
}

global_ping <- function() {
  ping <- function() NULL
  environment(ping) <- globalenv()
  ping
}

global_chunk_worker <- function() {
  worker <- chunk_worker
  environment(worker) <- globalenv()
  worker
}

# The chunk streams for a run that is not on the caller's own stream, the
# tasks, and their results bound in chunk order. `chunk` (an array job) runs
# only that chunk, here.
run_chunks_on_streams <- function(prior, settings, ranges, cl, chunk, progress, call) {
  tasks <- chunk_tasks(prior, settings, ranges, chunk_streams(length(ranges)))
  if (!is.null(chunk)) {
    if (chunk > length(tasks)) {
      # More chunks than data sets: this job's piece is empty.
      return(bind_chunks(list(simulate_chunk(prior[0L, , drop = FALSE], settings)),
                         list(integer())))
    }
    results <- list(global_chunk_worker()(tasks[[chunk]]))
    ranges <- ranges[chunk]
    tasks <- tasks[chunk]
  } else if (identical(cl, "future")) {
    results <- run_tasks_future(tasks, progress, call)
  } else {
    results <- run_tasks_on_cluster(tasks, cl, progress, call)
  }
  check_results(results, tasks[seq_along(results)], call)
  failed <- which(!vapply(results, function(r) isTRUE(r$ok), logical(1)))
  if (length(failed) > 0L) {
    stop_chunk_failed(failed[1], results, tasks, ranges, call)
  }
  # An array job's piece numbers its genotype sets from its own first row.
  bind_chunks(lapply(results, `[[`, "value"),
              if (is.null(chunk)) ranges else list(seq_along(ranges[[1]])))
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

# Through future.apply under whatever plan the user has set; the package never
# sets one. The streams travel in the tasks, so the futures themselves draw
# nothing from the framework's seeds. Progress is signalled through progressr,
# once per chunk, for the user's handlers to show.
run_tasks_future <- function(tasks, progress, call) {
  require_suggested("future.apply", "cl = \"future\"", call)
  step <- NULL
  if (progress && requireNamespace("progressr", quietly = TRUE)) {
    step <- progressr::progressor(steps = length(tasks))
  }
  # Built in an environment under the global one, so that the futures carry
  # no reference to Tarnwick's namespace: the framework would otherwise
  # attach the package on each worker from the worker's own library paths.
  run_one <- eval(quote(function(task) {
    result <- worker(task)
    if (!is.null(step)) step()
    result
  }), envir = list2env(list(worker = global_chunk_worker(), step = step),
                       parent = globalenv()))
  future.apply::future_lapply(tasks, run_one, future.seed = FALSE,
                              future.packages = character())
}

# parallel has no public way to send one task to one worker, take whichever
# result comes first, or collect a result still owed by an interrupted call,
# which is what load balancing with a progress bar and stale-result handling
# need; its own clusterApplyLB() uses these two functions (as does package
# future for its cluster backend).
parallel_internal <- function(name) {
  get(name, envir = asNamespace("parallel"), inherits = FALSE)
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

task_tag <- function(task) paste0(task$call, "|", task$chunk)

describe_workers <- function(nodes) {
  sprintf("worker%s %s", if (length(nodes) == 1L) "" else "s",
          paste(nodes, collapse = ", "))
}

# Local workers started for one call; their process ids let an interrupted
# call stop them even in the middle of a chunk. Both ends of every socket
# send without delay: with Nagle's algorithm and delayed acknowledgements, a
# message of a few kilobytes (a chunk's task or result) waits about 40 ms per
# direction, which for chunks of a second is a tenth of the run.
start_local_cluster <- function(workers) {
  socket_options <- options(socketOptions = "no-delay")
  on.exit(options(socket_options), add = TRUE)
  cl <- parallel::makePSOCKcluster(
    workers, rscript_args = c("-e", shQuote("options(socketOptions = 'no-delay')"))
  )
  pids <- tryCatch(unlist(parallel::clusterCall(cl, Sys.getpid)), error = function(e) {
    parallel::stopCluster(cl)
    stop(e)
  })
  parallel::clusterCall(cl, .libPaths, unique(c(tarnwick_library(), .libPaths())))
  list(cl = cl, pids = pids)
}

# Asked to finish (an interrupt makes a worker drop its chunk and read the
# request to quit), then terminated if still there after a second.
stop_local_cluster <- function(local, interrupted) {
  try(parallel::stopCluster(local$cl), silent = TRUE)
  if (!interrupted) {
    return(invisible())
  }
  alive <- function(pids) pids[vapply(pids, function(pid) isTRUE(tools::pskill(pid, 0L)),
                                      logical(1))]
  pids <- local$pids
  for (signal in c(tools::SIGINT, tools::SIGTERM, tools::SIGKILL)) {
    pids <- alive(pids)
    if (length(pids) == 0L) break
    tools::pskill(pids, signal)
    for (wait in 1:20) {
      if (length(alive(pids)) == 0L) break
      Sys.sleep(0.05)
    }
  }
  invisible()
}

# Each idle worker gets the next chunk; results are taken as they come and
# checked against the tag of the chunk sent to that worker. A worker that
# still owes results of an interrupted call is idle only once it has paid
# them, and those results are discarded.
run_tasks_on_cluster <- function(tasks, cl, progress, call) {
  local <- NULL
  if (!inherits(cl, "cluster")) {
    local <- start_local_cluster(as.integer(cl))
    cl <- local$cl
    .tarnwick_state$local_pids <- local$pids
    on.exit(.tarnwick_state$local_pids <- NULL, add = TRUE)
  }
  send_call <- parallel_internal("sendCall")
  receive_one <- parallel_internal("recvOneResult")
  worker <- global_chunk_worker()
  nodes <- seq_along(cl)
  owed <- lapply(nodes, function(j) outstanding_tags(cl[[j]]))
  ours <- paste0(tasks[[1]]$call, "|")
  stale <- which(lengths(owed) > 0L)
  if (length(stale) > 0L) {
    message(sprintf(paste(
      "%s of 'cl' may still run chunks of an interrupted call of simulate_island_model();",
      "their results will be discarded, and they take chunks of this call once done"
    ), describe_workers(stale)))
  }

  bar <- new_progress_bar(progress, sum(vapply(tasks, function(t) nrow(t$prior), 1L)))
  results <- vector("list", length(tasks))
  next_task <- 1L
  received <- 0L
  rows_done <- 0L
  failed <- FALSE
  finished <- FALSE
  on.exit({
    if (!is.null(bar)) close(bar)
    if (!is.null(local)) {
      stop_local_cluster(local, interrupted = !finished)
    } else if (!finished) {
      running <- which(vapply(owed, function(tags) any(startsWith(tags, ours)), logical(1)))
      if (length(running) > 0L) {
        chunks <- sort(as.integer(sub(".*[|]", "", unlist(owed[running]))))
        message(sprintf(paste(
          "%s of 'cl' may still be running chunk%s %s of the interrupted call;",
          "the next call of simulate_island_model() on this cluster discards their results,",
          "so wait for it before using the cluster otherwise"
        ), describe_workers(running), if (length(chunks) == 1L) "" else "s",
        paste(chunks, collapse = ", ")))
      }
    }
  }, add = TRUE)
  # Sending a task and recording it happen together, and so do receiving a
  # result and crossing it off: an interrupt falls between the two, never
  # inside, so the record of what each worker owes stays true.
  owe <- function(j, tags) {
    owed[[j]] <<- tags
    if (is.null(local)) set_outstanding_tags(cl[[j]], tags)
  }
  # A worker answers in the order it was asked, and one that was interrupted
  # drops its chunk without an answer; so an answer settles everything asked
  # of that worker before it. A worker that may still owe answers of an
  # interrupted call is asked a question that costs nothing: once it answers,
  # it is free, whether it finished the old chunks or dropped them.
  settle <- function(j, tag) {
    k <- match(tag, owed[[j]])
    if (!is.na(k)) owe(j, owed[[j]][-seq_len(k)])
  }
  receive <- function() {
    wait_for_result(cl)
    suspendInterrupts({
      result <- tryCatch(receive_one(cl), error = function(e) e)
      if (inherits(result, "error")) {
        stop_tarnwick(sprintf("the cluster failed while running chunks of this call: %s",
                              conditionMessage(result)), call)
      }
      if (is.character(result$tag)) settle(result$node, result$tag)
    })
    result
  }
  for (j in stale) {
    ping <- paste0("ping|", tasks[[1]]$call, "|", j)
    suspendInterrupts({
      send_call(cl[[j]], global_ping(), list(), tag = ping)
      owe(j, c(owed[[j]], ping))
    })
  }
  repeat {
    if (!failed) {
      for (j in nodes[lengths(owed) == 0L]) {
        if (next_task > length(tasks)) break
        suspendInterrupts({
          send_call(cl[[j]], worker, list(tasks[[next_task]]), tag = task_tag(tasks[[next_task]]))
          owe(j, task_tag(tasks[[next_task]]))
        })
        next_task <- next_task + 1L
      }
    }
    if (sum(lengths(owed)) == 0L) break
    if (all(vapply(owed, function(tags) !any(startsWith(tags, ours)), logical(1))) &&
        (failed || next_task > length(tasks))) {
      break
    }
    result <- receive()
    if (!is.character(result$tag) || !startsWith(result$tag, ours)) next
    value <- result$value
    i <- as.integer(sub(".*[|]", "", result$tag))
    if (!is.list(value) || !identical(value$call, tasks[[i]]$call) ||
        !identical(value$chunk, tasks[[i]]$chunk)) {
      value <- list(call = tasks[[i]]$call, chunk = i, ok = FALSE,
                    error = simpleError(paste("the worker returned something else than",
                                              "the result of this chunk")))
    }
    results[[i]] <- value
    received <- received + 1L
    if (!isTRUE(value$ok)) failed <- TRUE
    rows_done <- rows_done + nrow(tasks[[i]]$prior)
    if (!is.null(bar)) utils::setTxtProgressBar(bar, rows_done)
    if (!is.null(.tarnwick_state$chunk_hook)) .tarnwick_state$chunk_hook(i)
  }
  finished <- TRUE
  # Workers still busy with chunks of an interrupted call would hand their
  # answers to whatever the user asks of the cluster next: wait for them,
  # unless the user would rather not (the next call then collects them).
  busy <- which(lengths(owed) > 0L)
  if (length(busy) > 0L) {
    message(sprintf(paste(
      "waiting for %s of 'cl' to finish chunks of an interrupted call; interrupt to",
      "stop waiting (the next call on this cluster then collects them)"
    ), describe_workers(busy)))
    tryCatch(
      while (sum(lengths(owed)) > 0L) receive(),
      interrupt = function(e) {
        message(sprintf(paste(
          "%s of 'cl' may still be running chunks of an interrupted call;",
          "the next call of simulate_island_model() on this cluster discards their results"
        ), describe_workers(which(lengths(owed) > 0L))))
      },
      # This call's table is complete; a worker lost now is the cluster's
      # news, not a failure of the call.
      error = function(e) message(conditionMessage(e))
    )
  }
  if (failed) {
    # Every chunk before the first failure was sent before it, and every sent
    # chunk has come back, so the first failure is known.
    first <- which(vapply(results, function(r) !is.null(r) && !isTRUE(r$ok), logical(1)))[1]
    done <- seq_len(first)
    return(results[done])
  }
  results
}

# Waiting is interruptible; taking the result that has arrived is not (see
# above). Clusters of other transports are waited on inside the receive.
wait_for_result <- function(cl) {
  if (!inherits(cl, "SOCKcluster")) {
    return(invisible())
  }
  connections <- lapply(cl, `[[`, "con")
  while (!any(socketSelect(connections, timeout = 0.5))) {
  }
  invisible()
}

# For tests: a function called with the chunk number after each chunk of a
# cluster run has come back.
set_chunk_hook <- function(hook) {
  .tarnwick_state$chunk_hook <- hook
  invisible()
}
