# The task of one chunk and what a worker does with it. A task carries
# everything the worker needs (its rows, the settings, its stream, where the
# caller loaded Tarnwick from) and the identity of its call and chunk, which
# its result carries back.

# The library this process loaded Tarnwick from: workers load it from there,
# so a package loaded with library(lib.loc = ) runs on them too.
tarnwick_library <- function() {
  dirname(getNamespaceInfo("Tarnwick", "path"))
}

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

task_tag <- function(task) paste0(task$call, "|", task$chunk)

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

# What a worker's answer must be: the result of the chunk it was sent.
checked_result <- function(value, task) {
  if (is.list(value) && identical(value$call, task$call) && identical(value$chunk, task$chunk)) {
    return(value)
  }
  list(call = task$call, chunk = task$chunk, ok = FALSE,
       error = simpleError("the worker returned something else than the result of this chunk"))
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
