# The speed benchmarks: for every workload, the time of the whole run from R
# (median of several runs in one process, after a warm-up) and three figures
# measured in the same session:
#   run / floor  the floor is a tight loop that makes exactly the run's draws
#                (uniforms, waiting-time logarithms, Poisson deviates with the
#                same means in the same order), recorded by a counting build
#                of the same sources;
#   run / scrm   per genealogy, scrm simulating the same number of genealogies
#                of the same sample under the same island model;
#   per event    run time over the number of builder events, to show how the
#                cost of an event grows with the number of demes;
#   exact        the default path of simulate_island_model(): the engine under
#                the exact branch-length rule (simulate_chunk, no formatting),
#                against the floor of its own draws and against scrm.
# BENCH_WORKLOADS (names separated by spaces) limits the run to some workloads.
# Usage: Rscript bench.R <counting library> <results file> [repetitions]
args <- commandArgs(trailingOnly = TRUE)
counting_path <- normalizePath(args[[1]])
results_path <- args[[2]]
repetitions <- if (length(args) >= 3) as.integer(args[[3]]) else 7L
repository <- getwd()

suppressPackageStartupMessages(library(Tarnwick))
counting <- dyn.load(counting_path)
counting_symbol <- function(name) getNativeSymbolInfo(name, counting)

source(file.path(repository, "bench", "workloads.R"))

genealogies <- function(w) if (w$kind == "island") w$nsets * w$nloci else w$nrep

# One run in the current directory, through the package (symbol NULL) or
# through a symbol of the counting build.
run_once <- function(w, symbol = NULL) {
  routine <- if (is.null(symbol)) routine_name(w) else symbol(routine_name(w))
  do.call(.C, c(list(routine), routine_arguments(w),
                if (is.null(symbol)) list(PACKAGE = "Tarnwick")))
  invisible(NULL)
}

elapsed <- function(expr) system.time(expr, gcFirst = FALSE)[["elapsed"]]

# Medians of `repetitions` timings of each function after one warm-up, every
# run from the same seed. The functions take turns, so that a change in the
# machine's load between runs weighs on all of them alike.
median_times <- function(functions, times = repetitions) {
  for (f in functions) {
    set.seed(1)
    f()
  }
  timings <- matrix(NA_real_, times, length(functions))
  for (i in seq_len(times)) {
    for (j in seq_along(functions)) {
      set.seed(1)
      timings[i, j] <- elapsed(functions[[j]]())
    }
  }
  apply(timings, 2, median)
}

# The peer: scrm with the same sample (zeros for unsampled demes). Its
# migration parameter M is the rate at which a lineage leaves its deme in the
# time unit where a pair of lineages coalesces at rate 2 (as in the island
# run, so M is our migration parameter); for the tree run that is 2 N m.
scrm_time <- function(w) {
  n <- w$nsampled * w$sample_size
  sizes <- c(rep(w$sample_size, w$nsampled), rep(0L, w$npop - w$nsampled))
  m <- if (w$kind == "island") w$mig else 2 * w$deme_size * w$mig
  arguments <- c(n, genealogies(w), "-I", w$npop, sizes, format(m), "-L", "-seed", 1, 2, 3)
  times <- if (genealogies(w) * w$npop > 1e6) 1L else max(1L, repetitions %/% 2L)
  median(vapply(seq_len(times), function(i)
    elapsed(system2("scrm", as.character(arguments), stdout = FALSE)), numeric(1)))
}
scrm_available <- nzchar(Sys.which("scrm"))

# The engine's run of an island workload, as simulate_island_model makes it
# for each chunk; returns the lines of the table it would write.
engine_run <- function(w) {
  sizes <- matrix(w$sample_size, w$nsampled, w$nloci)
  settings <- Tarnwick:::engine_settings(w$model, 10L, w$npop, sizes, "truncated")
  prior <- data.frame(mutation = rep(w$mut, w$nsets), migration = rep(w$mig, w$nsets))
  function() Tarnwick:::format_stats_table(Tarnwick:::simulate_chunk(prior, settings)$stats)
}

# The default path of simulate_island_model(): the engine under the exact
# branch-length rule, as simulate_chunk makes it for each chunk (no
# formatting). Returns the statistics.
exact_settings <- function(w) {
  sizes <- matrix(w$sample_size, w$nsampled, w$nloci)
  Tarnwick:::engine_settings(w$model, 10L, w$npop, sizes, "exact")
}
exact_prior <- function(w) data.frame(mutation = rep(w$mut, w$nsets), migration = rep(w$mig, w$nsets))
exact_run <- function(w) {
  settings <- exact_settings(w)
  prior <- exact_prior(w)
  function() Tarnwick:::simulate_chunk(prior, settings)$stats
}
# The same call through the counting build, whose draws make the floor of
# the exact rule.
counted_exact_run <- function(w) {
  settings <- exact_settings(w)
  prior <- exact_prior(w)
  result <- .Call(counting_symbol("tarnwick_simulate_table"), settings$engine, settings$sizes,
                  prior$mutation, prior$migration, double(), double(), double(),
                  c(loci = FALSE, genotypes = FALSE, size_stats = FALSE), NULL)
  if (!identical(result$status, "ok")) stop("the counting engine stopped: ", result$message)
  unname(result$stats)
}

# In a private working directory, as the package runs the routines.
measure <- function(name, w) Tarnwick:::in_private_directory(function() {
  if (w$kind == "island")
    writeLines(rep(paste(w$mut, w$mig), w$nsets), "prior_val.in")

  # The counting build must write the very file that the package writes:
  # otherwise its draws are not the run's draws.
  set.seed(1)
  .Call(counting_symbol("tarnwick_bench_trace_start"))
  run_once(w, counting_symbol)
  draws <- .Call(counting_symbol("tarnwick_bench_trace_stop"))
  counted_output <- readBin(output_file(w), "raw", file.size(output_file(w)))
  set.seed(1)
  run_once(w)
  same_output <- identical(counted_output,
                           readBin(output_file(w), "raw", file.size(output_file(w))))
  if (!same_output) stop(name, ": the counting build and the package disagree")
  if (draws[6] != 0) stop(name, ": a builder logarithm was not of 1 - U")

  # The engine on the same table (truncated rule, equal sizes, K = 10): the
  # same draws, so the same lines; timed against the .C run in the same turns.
  engine <- if (w$kind == "island") engine_run(w)
  if (!is.null(engine)) {
    set.seed(1)
    if (!identical(engine(), readLines(output_file(w))))
      stop(name, ": the engine and the .C run disagree")
  }
  functions <- list(function() run_once(w),
                    function() .Call(counting_symbol("tarnwick_bench_replay")))
  if (!is.null(engine)) functions <- c(functions, engine)
  times <- median_times(functions)
  run <- times[1]
  floor_time <- times[2]
  engine_time <- if (!is.null(engine)) times[3] else NA_real_

  # The default path (engine, exact rule) against the floor of its own draws.
  exact_time <- exact_floor <- NA_real_
  if (w$kind == "island") {
    exact <- exact_run(w)
    set.seed(1)
    .Call(counting_symbol("tarnwick_bench_trace_start"))
    counted <- counted_exact_run(w)
    .Call(counting_symbol("tarnwick_bench_trace_stop"))
    set.seed(1)
    if (!identical(counted, unname(exact())))
      stop(name, ": the counting build and the package disagree under the exact rule")
    exact_times <- median_times(list(exact,
                                     function() .Call(counting_symbol("tarnwick_bench_replay"))))
    exact_time <- exact_times[1]
    exact_floor <- exact_times[2]
  }
  peer <- if (scrm_available) scrm_time(w) else NA_real_
  g <- genealogies(w)
  data.frame(workload = name, genealogies = g, events = draws[2],
             uniforms = draws[1], poisson = draws[3],
             run_s = run, floor_s = floor_time, run_floor = run / floor_time,
             scrm_ms_per_genealogy = 1000 * peer / g,
             run_ms_per_genealogy = 1000 * run / g,
             run_scrm = run / peer, ns_per_event = 1e9 * run / draws[2],
             engine_s = engine_time, engine_run = engine_time / run,
             exact_s = exact_time, exact_floor_s = exact_floor,
             exact_floor = exact_time / exact_floor, exact_scrm = exact_time / peer)
})

chosen <- strsplit(Sys.getenv("BENCH_WORKLOADS"), "[ ,]+")[[1]]
chosen <- if (length(chosen) == 0) names(workloads) else intersect(chosen, names(workloads))
rows <- do.call(rbind, lapply(chosen, function(name) {
  message("benchmark ", name, " ...")
  measure(name, workloads[[name]])
}))

w1 <- rows$ns_per_event[rows$workload == "W1"]
w3 <- rows$ns_per_event[rows$workload == "W3"]
table <- data.frame(
  workload = rows$workload,
  genealogies = rows$genealogies,
  events = format(rows$events, big.mark = ",", scientific = FALSE),
  `run s` = sprintf("%.3f", rows$run_s),
  `floor s` = sprintf("%.3f", rows$floor_s),
  `run/floor` = sprintf("%.2f", rows$run_floor),
  `ms/genealogy` = sprintf("%.4f", rows$run_ms_per_genealogy),
  `scrm ms/genealogy` = sprintf("%.3f", rows$scrm_ms_per_genealogy),
  `run/scrm` = sprintf("%.4f", rows$run_scrm),
  `ns/event` = sprintf("%.1f", rows$ns_per_event),
  `engine s` = ifelse(is.na(rows$engine_s), "", sprintf("%.3f", rows$engine_s)),
  `engine/.C` = ifelse(is.na(rows$engine_run), "", sprintf("%.3f", rows$engine_run)),
  `exact s` = ifelse(is.na(rows$exact_s), "", sprintf("%.3f", rows$exact_s)),
  `exact floor s` = ifelse(is.na(rows$exact_floor_s), "", sprintf("%.3f", rows$exact_floor_s)),
  `exact/floor` = ifelse(is.na(rows$exact_floor), "", sprintf("%.2f", rows$exact_floor)),
  `exact/scrm` = ifelse(is.na(rows$exact_scrm), "", sprintf("%.4f", rows$exact_scrm)),
  check.names = FALSE)
print(table, row.names = FALSE)
cat(sprintf("\nns/event at npop 1000 (W3) over npop 20 (W1): %.2f\n", w3 / w1))

# RESULTS.md: the latest table, above a hand-kept history that is preserved.
cpu <- sub(".*: ", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1])
commit <- suppressWarnings(tryCatch(
  system2("git", c("-C", shQuote(repository), "rev-parse", "--short", "HEAD"), stdout = TRUE,
          stderr = FALSE), error = function(e) "unknown"))
if (length(commit) != 1) commit <- "unknown"
scrm_version <- if (scrm_available)
  tryCatch(system2("dpkg-query", c("-W", "-f", shQuote("${Version}"), "scrm"), stdout = TRUE),
           error = function(e) "?") else "not installed"
markdown_row <- function(x) paste0("| ", paste(x, collapse = " | "), " |")
latest <- c(
  "# Benchmark results",
  "",
  "Written by `make bench` (bench/run.sh); the section below the marker is kept by hand.",
  "",
  sprintf("Latest run: %s UTC, commit %s, %s (%d cores), %s, scrm %s, %d timed repetitions.",
          format(Sys.time(), "%Y-%m-%d %H:%M", tz = "UTC"), commit,
          cpu, parallel::detectCores(), R.version.string, scrm_version, repetitions),
  "",
  markdown_row(names(table)),
  markdown_row(rep("---", ncol(table))),
  apply(table, 1, markdown_row),
  "",
  sprintf("ns/event at npop 1000 (W3) over npop 20 (W1): %.2f", w3 / w1),
  "")
marker <- "<!-- history: kept by hand below this line -->"
history <- if (file.exists(results_path)) {
  old <- readLines(results_path)
  at <- match(marker, old)
  if (is.na(at)) character(0) else old[at:length(old)]
} else character(0)
if (length(history) == 0) history <- c(marker, "")
writeLines(c(latest, history), results_path)
