# Running the native routines. They read and write fixed file names in the
# working directory and report problems only by printing on the console, so
# every call runs in a private temporary directory, and anything printed is
# turned into an R error.

in_private_directory <- function(run) {
  work <- tempfile("tarnwick-")
  dir.create(work)
  old <- setwd(work)
  on.exit({
    setwd(old)
    unlink(work, recursive = TRUE)
  }, add = TRUE)
  run()
}

# The routines print nothing when all goes well.
stop_if_reported <- function(printed, call) {
  if (length(printed) > 0L) {
    stop_tarnwick(paste0("the simulation stopped: ", paste(printed, collapse = " ")),
                  call)
  }
  invisible(TRUE)
}

# One call of the island run on the current directory: writes the chunk's
# prior file and returns the data lines of "sim_stats.out" (header first).
run_island_routine <- function(prior, settings, call) {
  write_prior_file(prior, "prior_val.in")
  printed <- utils::capture.output(invisible(.C(
    SimulateIslandModel,
    as.integer(nrow(prior)), settings$model_code, settings$npop, settings$nloci,
    settings$nsampled, settings$sample_size
  )))
  stop_if_reported(printed, call)
  lines <- readLines("sim_stats.out")
  if (length(lines) != nrow(prior) + 1L) {
    stop_tarnwick(sprintf(
      "the simulation stopped: sim_stats.out holds %d data lines instead of %d",
      length(lines) - 1L, nrow(prior)
    ), call)
  }
  lines
}

# The rows of one chunk of a prior on the current R random stream, as
# list(stats = double matrix of the nine statistics, one row per prior row,
# lines = the chunk's "sim_stats.out", header first). Whatever runs chunks
# (this process, a cluster, a future) calls only this, so the text of the
# table is read where the chunk ran, never by the caller.
simulate_chunk <- function(prior, settings) {
  lines <- in_private_directory(function() run_island_routine(prior, settings, call = NULL))
  stats <- parse_stats_lines(lines[-1], "sim_stats.out", first_line = 2L, call = NULL)
  list(stats = as.matrix(stats), lines = lines)
}

run_tree_routine <- function(settings, call) {
  printed <- utils::capture.output(invisible(.C(
    SimulateCoalescentTree,
    settings$npop, settings$deme_size, settings$migration, settings$mutation,
    settings$nsampled, settings$sample_size, settings$nrep
  )))
  stop_if_reported(printed, call)
  readLines("tmp.dat")
}
