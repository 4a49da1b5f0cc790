# Two builds of the library (bench/build-plain.sh) loaded in one R process and
# timed in turns on the benchmark workloads: the .C routine of each, and on
# the island workloads the engine (.Call, equal sizes, K = 10) under the
# truncated rule and under the exact rule (the default path). Every turn
# starts from the same seed, and at every turn the two builds must leave the
# same file (or table) and the same .Random.seed: an
# optimisation that changes a draw or a bit stops the comparison.
# Prints, per workload, the new build's time over the old one's: of the
# shortest runs and of the medians.
# Usage: Rscript bench/compare.R <old .so> <new .so> [repetitions] [workloads ...]
args <- commandArgs(trailingOnly = TRUE)
libraries <- list(old = dyn.load(normalizePath(args[[1]])),
                  new = dyn.load(normalizePath(args[[2]])))
repetitions <- if (length(args) >= 3) as.integer(args[[3]]) else 11L
source(file.path("bench", "workloads.R"))
chosen <- if (length(args) >= 4) args[-(1:3)] else names(workloads)

symbol <- function(build, name) getNativeSymbolInfo(name, libraries[[build]])

run_routine <- function(w, build) {
  do.call(.C, c(list(symbol(build, routine_name(w))), routine_arguments(w)))
  readBin(output_file(w), "raw", file.size(output_file(w)))
}

# The arguments of the engine's .Call as the package's simulate_chunk makes
# them: no per-row P or gamma shapes, no per-locus output. A build reads its
# settings by name, or (before the names) by position.
run_engine <- function(w, build, rule = "truncated") {
  settings <- list(model = as.integer(w$model), k_alleles = 10L, npop = as.integer(w$npop),
                   nsampled = as.integer(w$nsampled), nloci = as.integer(w$nloci),
                   branch_rule = rule)
  wanted <- c(loci = FALSE, genotypes = FALSE, size_stats = FALSE)
  if (!reads_settings_by_name[[build]]) {
    settings <- as.integer(c(w$model, 10L, w$npop, w$nsampled, w$nloci,
                             if (rule == "exact") 1L else 0L))
    wanted <- unname(wanted)
  }
  sizes <- matrix(as.integer(w$sample_size), w$nsampled, w$nloci)
  result <- call_table(build, settings, sizes, rep(as.double(w$mut), w$nsets),
                       rep(as.double(w$mig), w$nsets), double(), double(), double(), wanted)
  if (!identical(result$status, "ok") && !identical(result$status, 0L))
    stop("the engine stopped: ", result$message)
  result$stats
}

# The engine's .Call of a build, with NULL for the demographic model that
# later builds take as a ninth argument. The builds are loaded under their
# own names, so their routines are not registered and R does not know how
# many arguments each takes: an earlier build's function of eight simply
# leaves the ninth unread.
call_table <- function(build, ...) {
  .Call(symbol(build, "tarnwick_simulate_table"), ..., NULL)
}

# A build whose status is a name reads its settings by name.
reads_settings_by_name <- vapply(names(libraries), function(build) {
  refused <- call_table(build, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)
  is.character(refused$status)
}, logical(1))

# One timed run from seed 1: its time, its output and the state it leaves.
timed <- function(f) {
  set.seed(1)
  seconds <- system.time(output <- f(), gcFirst = FALSE)[["elapsed"]]
  list(seconds = seconds, output = output, seed = .Random.seed)
}

# Old and new in turns, the first of the pair alternating.
compare <- function(name, run) {
  builds <- c("old", "new")
  for (build in builds) timed(function() run(build))  # warm-up
  seconds <- matrix(NA_real_, repetitions, 2, dimnames = list(NULL, builds))
  for (i in seq_len(repetitions)) {
    order <- if (i %% 2 == 1) builds else rev(builds)
    turn <- lapply(order, function(build) timed(function() run(build)))
    names(turn) <- order
    if (!identical(turn$old$output, turn$new$output) || !identical(turn$old$seed, turn$new$seed))
      stop(name, ": the two builds disagree at turn ", i)
    seconds[i, ] <- c(turn$old$seconds, turn$new$seconds)
  }
  data.frame(run = name, old_shortest = min(seconds[, "old"]),
             new_shortest = min(seconds[, "new"]),
             shortest_ratio = min(seconds[, "new"]) / min(seconds[, "old"]),
             median_ratio = median(seconds[, "new"]) / median(seconds[, "old"]))
}

rows <- NULL
directory <- tempfile("compare")
dir.create(directory)
setwd(directory)
for (name in chosen) {
  w <- workloads[[name]]
  message("comparing ", name, " ...")
  if (w$kind == "island") writeLines(rep(paste(w$mut, w$mig), w$nsets), "prior_val.in")
  rows <- rbind(rows, compare(paste(name, ".C"), function(build) run_routine(w, build)))
  if (w$kind == "island") {
    rows <- rbind(rows, compare(paste(name, "engine"), function(build) run_engine(w, build)))
    # The default path of simulate_island_model(): the exact branch-length rule.
    rows <- rbind(rows, compare(paste(name, "exact"),
                                function(build) run_engine(w, build, "exact")))
  }
}
setwd(tempdir())
unlink(directory, recursive = TRUE)
cat(sprintf("%d timed turns of each build, new time over old\n", repetitions))
print(data.frame(run = rows$run,
                 `old s` = sprintf("%.3f", rows$old_shortest),
                 `new s` = sprintf("%.3f", rows$new_shortest),
                 shortest = sprintf("%.3f", rows$shortest_ratio),
                 median = sprintf("%.3f", rows$median_ratio), check.names = FALSE),
      row.names = FALSE)
