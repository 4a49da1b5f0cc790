# Speed-up of reference tables shared between the workers of a local cluster:
# simulate_island_model(..., cl = ) in process and on 1, 4, 8 and 14 workers
# (those the machine has), with the same prior each time. Prints the times
# and the ratios measured in this run and appends them to bench/PARALLEL.md
# with the machine, its load and the date.
#
#   R_LIBS=build/rlib Rscript bench/parallel.R [nsets ...] [--reps=N] [--out=FILE]
#
# By default two tables: 12,000 data sets and 100,000 data sets, both of 20
# demes with 20 genes in each of 10, 10 loci, stepwise model. The workers are
# started and have loaded the package before the clock starts: the figure is
# the speed-up of the simulation, not of starting R processes (a few tenths of
# a second per worker, paid once per cluster). Chunks are the default, eight
# per worker.
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(sprintf("^--%s=", name), args, value = TRUE)
  if (length(hit) == 0L) default else sub("^--[^=]+=", "", hit[1])
}
sizes <- as.integer(args[!startsWith(args, "--")])
if (length(sizes) == 0L) sizes <- c(12000L, 100000L)
repetitions <- as.integer(option("reps", "1"))
results_file <- option("out", file.path("bench", "PARALLEL.md"))

suppressPackageStartupMessages(library(Tarnwick))
library(parallel)

design <- list(model = "smm", npop = 20, nsampled = 10, sample_size = 20, nloci = 10,
               progress = FALSE)
all_cores <- detectCores()
workers <- c(1L, 4L, 8L, 14L)
workers <- workers[workers <= all_cores]

# The shortest of the repetitions: other work on the machine only ever adds
# time.
elapsed <- function(run) {
  times <- vapply(seq_len(repetitions), function(i) system.time(run())[["elapsed"]],
                  numeric(1))
  min(times)
}

load_average <- function() {
  tryCatch(strsplit(readLines("/proc/loadavg"), " ")[[1]][1],
           error = function(e) NA_character_, warning = function(e) NA_character_)
}

measure <- function(nsets) {
  set.seed(1)
  prior <- generate.prior(nsets, mutation = c(0.005, 2), migration = c(0.05, 20),
                          distribution = "log-uniform")
  run_table <- function(cl) {
    table <- do.call(simulate_island_model, c(list(prior = prior, cl = cl), design))
    stopifnot(nrow(table) == nsets)
  }
  load_before <- load_average()
  # In process before and after the clusters, the shorter time counting, so
  # that a burst of other work during one of them does not flatter the
  # speed-ups.
  in_process <- elapsed(function() run_table(NULL))
  cat(sprintf("%d data sets, in process: %7.2f s\n", nsets, in_process))
  seconds <- numeric(length(workers))
  for (i in seq_along(workers)) {
    # As the package starts the workers of cl = n: sockets without delay.
    socket_options <- options(socketOptions = "no-delay")
    cl <- makePSOCKcluster(workers[i], rscript_args = c("-e",
                           shQuote("options(socketOptions = 'no-delay')")))
    options(socket_options)
    clusterCall(cl, .libPaths, .libPaths())
    invisible(clusterEvalQ(cl, suppressPackageStartupMessages(library(Tarnwick))))
    seconds[i] <- elapsed(function() run_table(cl))
    stopCluster(cl)
    cat(sprintf("%d data sets, %2d worker%s: %7.2f s\n", nsets, workers[i],
                if (workers[i] == 1L) " " else "s", seconds[i]))
  }
  in_process_after <- elapsed(function() run_table(NULL))
  cat(sprintf("%d data sets, in process again: %7.2f s\n", nsets, in_process_after))
  in_process <- min(in_process, in_process_after)
  result <- data.frame(
    run = c("in process (cl = NULL)", sprintf("cluster of %d", workers)),
    cores = c(1L, workers),
    seconds = c(in_process, seconds),
    vs_in_process = in_process / c(in_process, seconds),
    vs_one_worker = seconds[1] / c(in_process, seconds)
  )
  result$per_worker <- result$vs_in_process / result$cores
  list(nsets = nsets, result = result, load_before = load_before, load_after = load_average())
}

runs <- lapply(sizes, measure)
for (run in runs) {
  cat(sprintf("\n%d data sets (load average %s before, %s after)\n", run$nsets,
              run$load_before, run$load_after))
  print(format(run$result, digits = 3), row.names = FALSE)
}

cpu <- tryCatch({
  info <- readLines("/proc/cpuinfo")
  sub("^model name\\s*:\\s*", "", grep("^model name", info, value = TRUE)[1])
}, error = function(e) NA_character_, warning = function(e) NA_character_)
machine <- sprintf("%s, %d cores (%s), %s", Sys.info()[["nodename"]], all_cores,
                   if (is.na(cpu)) "unknown CPU" else cpu, R.version.string)
entry <- c(
  sprintf("## %s", format(Sys.time(), "%Y-%m-%d %H:%M %Z", tz = "UTC")),
  "",
  sprintf("Machine: %s.", machine),
  sprintf(paste("Workload: stepwise model, 20 demes, 20 genes in each of 10, 10 loci,",
                "log-uniform prior; default chunks (eight per worker); shortest of %d run%s",
                "per figure, in process the shorter of a run before and one after the clusters."), repetitions, if (repetitions == 1L) "" else "s"),
  ""
)
for (run in runs) {
  r <- run$result
  entry <- c(entry,
    sprintf("%d data sets; load average %s before, %s after.", run$nsets,
            run$load_before, run$load_after),
    "",
    "| run | cores | seconds | speed-up vs in process | speed-up vs 1 worker | per worker (vs in process) |",
    "|---|---:|---:|---:|---:|---:|",
    sprintf("| %s | %d | %.2f | %.2f | %.2f | %.2f |", r$run, r$cores, r$seconds,
            r$vs_in_process, r$vs_one_worker, r$per_worker),
    "")
}
if (!file.exists(results_file)) {
  writeLines(c("# Parallel speed-up of a reference table",
               "",
               "Appended by `Rscript bench/parallel.R` (package installed in R_LIBS).",
               ""), results_file)
}
cat(entry, file = results_file, sep = "\n", append = TRUE)
cat(sprintf("\nappended to %s\n", results_file))
