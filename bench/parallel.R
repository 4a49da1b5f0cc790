# Speed-up of a large reference table shared between the workers of a local
# cluster: simulate_island_model(..., cl = ) on 1, 2, 4 and all cores, with the
# same prior each time. Prints the times and the ratios measured in this run
# and appends them to bench/PARALLEL.md with the machine and the date.
#
#   R_LIBS=build/rlib Rscript bench/parallel.R [nsets] [repetitions] [results file]
#
# The workers are started and have loaded the package before the clock starts:
# the figure is the speed-up of the simulation, not of starting R processes
# (a few tenths of a second per worker, paid once per cluster).
args <- commandArgs(trailingOnly = TRUE)
nsets <- if (length(args) >= 1L) as.integer(args[1]) else 100000L
repetitions <- if (length(args) >= 2L) as.integer(args[2]) else 1L
results_file <- if (length(args) >= 3L) args[3] else file.path("bench", "PARALLEL.md")

suppressPackageStartupMessages(library(Tarnwick))
library(parallel)

# The reference table of the ABC walkthrough: stepwise model, 20 loci,
# 10 gene copies in each of 5 of 10 demes, log-uniform prior.
design <- list(model = "smm", npop = 10, nsampled = 5, sample_size = 10, nloci = 20,
               progress = FALSE)
set.seed(1)
prior <- generate.prior(nsets, mutation = c(0.005, 2), migration = c(0.05, 20),
                        distribution = "log-uniform", file = tempfile("prior-"))

all_cores <- detectCores()
workers <- sort(unique(c(1L, 2L, 4L, all_cores)))
workers <- workers[workers <= all_cores]

run_table <- function(cl) {
  table <- do.call(simulate_island_model, c(list(prior = prior, cl = cl), design))
  stopifnot(nrow(table) == nsets)
}

elapsed <- function(run) {
  times <- vapply(seq_len(repetitions), function(i) system.time(run())[["elapsed"]],
                  numeric(1))
  stats::median(times)
}

# Other processes on the machine take cores from the larger clusters.
load_before <- tryCatch(strsplit(readLines("/proc/loadavg"), " ")[[1]][1],
                        error = function(e) NA_character_, warning = function(e) NA_character_)

# The calling process draws from its own generator (by default Mersenne
# Twister); the workers draw from streams of L'Ecuyer-CMRG, which R computes
# more slowly. A cluster of one worker separates that cost from the scaling.
in_process <- elapsed(function() run_table(NULL))
cat(sprintf("in process: %7.2f s\n", in_process))
seconds <- numeric(length(workers))
for (i in seq_along(workers)) {
  cl <- makePSOCKcluster(workers[i])
  clusterCall(cl, .libPaths, .libPaths())
  invisible(clusterEvalQ(cl, suppressPackageStartupMessages(library(Tarnwick))))
  seconds[i] <- elapsed(function() run_table(cl))
  stopCluster(cl)
  cat(sprintf("%3d worker%s: %7.2f s\n", workers[i], if (workers[i] == 1L) " " else "s",
              seconds[i]))
}

result <- data.frame(
  run = c("in process (cl = NULL)", sprintf("cluster of %d", workers)),
  cores = c(1L, workers),
  seconds = round(c(in_process, seconds), 2),
  vs_in_process = round(in_process / c(in_process, seconds), 2),
  vs_one_worker = round(seconds[1] / c(in_process, seconds), 2)
)
result$efficiency <- c(NA, round(result$vs_one_worker[-1] / result$cores[-1], 2))
cat("\n")
print(result, row.names = FALSE)

cpu <- tryCatch({
  info <- readLines("/proc/cpuinfo")
  sub("^model name\\s*:\\s*", "", grep("^model name", info, value = TRUE)[1])
}, error = function(e) NA_character_, warning = function(e) NA_character_)
machine <- sprintf("%s, %d cores (%s), %s", Sys.info()[["nodename"]], all_cores,
                   if (is.na(cpu)) "unknown CPU" else cpu, R.version.string)
entry <- c(
  sprintf("## %s", format(Sys.time(), "%Y-%m-%d %H:%M %Z", tz = "UTC")),
  "",
  sprintf("Machine: %s; load average %s before the run.", machine,
          if (is.na(load_before)) "unknown" else load_before),
  sprintf(paste("Workload: %d data sets, stepwise model, 20 loci, 10 gene copies in each",
                "of 5 of 10 demes, log-uniform prior; median of %d run%s per figure."),
          nsets, repetitions, if (repetitions == 1L) "" else "s"),
  "",
  "| run | cores | seconds | speed-up vs in process | speed-up vs 1 worker | efficiency |",
  "|---|---:|---:|---:|---:|---:|",
  sprintf("| %s | %d | %.2f | %.2f | %.2f | %s |", result$run, result$cores,
          result$seconds, result$vs_in_process, result$vs_one_worker,
          ifelse(is.na(result$efficiency), "", sprintf("%.2f", result$efficiency))),
  ""
)
if (!file.exists(results_file)) {
  writeLines(c("# Parallel speed-up of a reference table",
               "",
               "Appended by `Rscript bench/parallel.R` (package installed in R_LIBS).",
               "\"In process\" is `cl = NULL` (one .C call, the caller's generator);",
               "a cluster of n is a local PSOCK cluster of n workers started before the",
               "clock, one chunk of the prior each, drawing from L'Ecuyer-CMRG streams.",
               "Efficiency is the speed-up against one worker divided by the cores.",
               ""), results_file)
}
cat(entry, file = results_file, sep = "\n", append = TRUE)
cat(sprintf("\nappended to %s\n", results_file))
