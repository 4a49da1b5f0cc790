# Chunks through future.apply under whatever plan the user has set; the
# package never sets one.

future_workers <- function() {
  workers <- future::nbrOfWorkers()
  if (is.finite(workers)) as.integer(workers) else 25L
}

# The streams travel in the tasks, so the futures themselves draw nothing
# from the framework's seeds. Progress is signalled through progressr, once
# per chunk, for the user's handlers to show.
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
