# Chunks to the workers of a cluster of package parallel: each idle worker
# gets the next chunk; results are taken as they come and checked against
# the tag of the chunk sent to that worker. A worker that still owes results
# of an interrupted call is idle only once it has paid them, and those
# results are discarded.

# parallel has no public way to send one task to one worker, take whichever
# result comes first, or collect a result still owed by an interrupted call,
# which is what load balancing with a progress bar and stale-result handling
# need; its own clusterApplyLB() uses these two functions (as does package
# future for its cluster backend).
parallel_internal <- function(name) {
  get(name, envir = asNamespace("parallel"), inherits = FALSE)
}

# The ledger of a cluster: for each worker, the tags of what it was asked and
# has not answered, oldest first. On a user's cluster the ledger starts from,
# and is kept in, the session's record, so that a later call knows what an
# interrupted one left owed; a call's own cluster owes nothing beyond it.
new_ledger <- function(cl) {
  ledger <- new.env(parent = emptyenv())
  ledger$cl <- cl
  ledger$shared <- !is_own_cluster(cl)
  ledger$owed <- lapply(seq_along(cl), function(j) {
    if (ledger$shared) outstanding_tags(cl[[j]]) else character()
  })
  ledger
}

ledger_owe <- function(ledger, j, tags) {
  ledger$owed[[j]] <- tags
  if (ledger$shared) set_outstanding_tags(ledger$cl[[j]], tags)
}

# Sending and recording happen together, and so do receiving and crossing
# off: an interrupt falls between the two, never inside, so the ledger stays
# true.
ledger_send <- function(ledger, j, fun, args, tag) {
  suspendInterrupts({
    parallel_internal("sendCall")(ledger$cl[[j]], fun, args, tag = tag)
    ledger_owe(ledger, j, c(ledger$owed[[j]], tag))
  })
}

# A worker answers in the order it was asked, and one that was interrupted
# drops its chunk without an answer; so an answer settles everything asked of
# that worker before it.
ledger_settle <- function(ledger, j, tag) {
  k <- match(tag, ledger$owed[[j]])
  if (!is.na(k)) ledger_owe(ledger, j, ledger$owed[[j]][-seq_len(k)])
}

# The next answer of any worker, settled. Waiting is interruptible; taking
# the answer that has arrived is not.
ledger_receive <- function(ledger, call) {
  wait_for_result(ledger$cl)
  suspendInterrupts({
    result <- tryCatch(parallel_internal("recvOneResult")(ledger$cl), error = function(e) e)
    if (inherits(result, "error")) {
      stop_tarnwick(sprintf("the cluster failed while running chunks of this call: %s",
                            conditionMessage(result)), call)
    }
    if (is.character(result$tag)) ledger_settle(ledger, result$node, result$tag)
  })
  result
}

ledger_idle <- function(ledger) which(lengths(ledger$owed) == 0L)

ledger_busy <- function(ledger) which(lengths(ledger$owed) > 0L)

# The workers that owe answers of the call whose tags start with `prefix`.
ledger_owing <- function(ledger, prefix) {
  which(vapply(ledger$owed, function(tags) any(startsWith(tags, prefix)), logical(1)))
}

# Workers still busy with chunks of an interrupted call would hand their
# answers to whatever the user asks of the cluster next: wait for them,
# unless the user would rather not (the next call then collects them).
ledger_drain <- function(ledger, call) {
  busy <- ledger_busy(ledger)
  if (length(busy) == 0L) {
    return(invisible())
  }
  message(sprintf(paste(
    "waiting for %s of 'cl' to finish chunks of an interrupted call; interrupt to",
    "stop waiting (the next call on this cluster then collects them)"
  ), describe_workers(busy)))
  tryCatch(
    while (length(ledger_busy(ledger)) > 0L) ledger_receive(ledger, call),
    interrupt = function(e) {
      message(sprintf(paste(
        "%s of 'cl' may still be running chunks of an interrupted call;",
        "the next call of simulate_island_model() on this cluster discards their results"
      ), describe_workers(ledger_busy(ledger))))
    },
    # This call's table is complete; a worker lost now is the cluster's
    # news, not a failure of the call.
    error = function(e) message(conditionMessage(e))
  )
  invisible()
}

# What an interrupted call leaves on a user's cluster: the chunks its workers
# may still be computing, collected by the next call on the cluster.
report_interrupted <- function(ledger, prefix) {
  running <- ledger_owing(ledger, prefix)
  if (length(running) == 0L) {
    return(invisible())
  }
  chunks <- sort(as.integer(sub(".*[|]", "", unlist(ledger$owed[running]))))
  message(sprintf(paste(
    "%s of 'cl' may still be running chunk%s %s of the interrupted call;",
    "the next call of simulate_island_model() on this cluster discards their results,",
    "so wait for it before using the cluster otherwise"
  ), describe_workers(running), if (length(chunks) == 1L) "" else "s",
  paste(chunks, collapse = ", ")))
}

run_tasks_on_cluster <- function(tasks, cl, progress, call) {
  ledger <- new_ledger(cl)
  ours <- paste0(tasks[[1]]$call, "|")
  stale <- ledger_busy(ledger)
  if (length(stale) > 0L) {
    message(sprintf(paste(
      "%s of 'cl' may still run chunks of an interrupted call of simulate_island_model();",
      "their results will be discarded, and they take chunks of this call once done"
    ), describe_workers(stale)))
  }
  bar <- new_progress_bar(progress, sum(vapply(tasks, function(t) nrow(t$prior), 1L)))
  finished <- FALSE
  on.exit({
    if (!is.null(bar)) close(bar)
    if (!finished && ledger$shared) report_interrupted(ledger, ours)
  }, add = TRUE)
  # A worker that may still owe answers of an interrupted call is asked a
  # question that costs nothing: once it answers, it is free, whether it
  # finished the old chunks or dropped them.
  for (j in stale) ledger_send(ledger, j, global_ping(), list(), paste0("ping|", ours, j))

  worker <- global_chunk_worker()
  results <- vector("list", length(tasks))
  next_task <- 1L
  rows_done <- 0L
  failed <- FALSE
  repeat {
    if (!failed) {
      for (j in ledger_idle(ledger)) {
        if (next_task > length(tasks)) break
        ledger_send(ledger, j, worker, list(tasks[[next_task]]), task_tag(tasks[[next_task]]))
        next_task <- next_task + 1L
      }
    }
    if (length(ledger_owing(ledger, ours)) == 0L && (failed || next_task > length(tasks))) {
      break
    }
    result <- ledger_receive(ledger, call)
    if (!is.character(result$tag) || !startsWith(result$tag, ours)) next
    i <- as.integer(sub(".*[|]", "", result$tag))
    results[[i]] <- checked_result(result$value, tasks[[i]])
    if (!isTRUE(results[[i]]$ok)) failed <- TRUE
    rows_done <- rows_done + nrow(tasks[[i]]$prior)
    if (!is.null(bar)) utils::setTxtProgressBar(bar, rows_done)
    if (!is.null(.tarnwick_state$chunk_hook)) .tarnwick_state$chunk_hook(i)
  }
  finished <- TRUE
  ledger_drain(ledger, call)
  if (failed) {
    # Every chunk before the first failure was sent before it, and every sent
    # chunk has come back, so the first failure is known.
    first <- which(vapply(results, function(r) !is.null(r) && !isTRUE(r$ok), logical(1)))[1]
    return(results[seq_len(first)])
  }
  results
}

# Clusters of other transports are waited on inside the receive.
wait_for_result <- function(cl) {
  if (!inherits(cl, "SOCKcluster")) {
    return(invisible())
  }
  connections <- lapply(cl, `[[`, "con")
  while (!any(socketSelect(connections, timeout = 0.5))) {
  }
  invisible()
}
