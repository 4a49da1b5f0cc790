# Demographic models against scrm, per genealogy: the whole run of
# simulate_demography() (genealogy, mutations at theta 0.5 and the nine
# statistics) against scrm drawing the genealogies of the same model with -L
# (the time to the common ancestor and the total length of each genealogy,
# no mutations). Both are timed in this session, taking turns, the median of
# several runs; the figure is scrm's time over ours. Then the peak resident
# memory of a 100 x 100 torus with 10 sampled demes, in a fresh R process.
#
#   R_LIBS=build/rlib Rscript bench/demography.R [--reps=N] [--out=FILE]
#
# The models (time in 4N generations, migration 4Nm, as both programs take
# them):
#   ring     50 demes in a ring, M 1, 5 sampled demes (every tenth) x 10 genes
#   torus    10 x 10 torus, M 1, 10 sampled demes (one per row) x 10 genes
#   bottleneck  island of 20, M 1, 10 sampled x 10 genes; every deme of size
#            0.1 from time 0.05 to 0.2 (going back), then 1 again
#   groups   two groups of 10 islands (M 1 within a group, none between), 5
#            sampled x 10 genes in each; at time 1 each deme of the second
#            group merges into its counterpart in the first
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(sprintf("^--%s=", name), args, value = TRUE)
  if (length(hit) == 0L) default else sub("^--[^=]+=", "", hit[1])
}
repetitions <- as.integer(option("reps", "5"))
results_file <- option("out", file.path("bench", "DEMOGRAPHY.md"))
suppressPackageStartupMessages(library(Tarnwick))

genealogies <- 4000L
nloci <- 20L

# Each model: the demography(), the sample by deme, and scrm's options.
ring_model <- function() {
  n <- 50L
  demes <- paste0("d", seq_len(n))
  sampled <- demes[seq(1, n, by = 10)]
  pairs <- unlist(lapply(seq_len(n), function(i) {
    c(sprintf("-m %d %d 0.5", i, i %% n + 1L), sprintf("-m %d %d 0.5", i, (i - 2L) %% n + 1L))
  }))
  list(model = demography(setNames(rep(1, n), demes), sampled = sampled,
                          migration = stepping_stone(1, "ring")),
       sample = setNames(rep(10L, length(sampled)), sampled),
       scrm = c("-I", n, ifelse(demes %in% sampled, 10L, 0L), pairs))
}

torus_model <- function() {
  rows <- 10L
  cols <- 10L
  n <- rows * cols
  demes <- paste0("d", seq_len(n))
  sampled <- demes[(seq_len(rows) - 1L) * cols + seq_len(rows)]  # a diagonal
  id <- function(r, c) (r %% rows) * cols + (c %% cols) + 1L
  pairs <- character()
  for (r in 0:(rows - 1L)) for (c in 0:(cols - 1L)) {
    for (to in c(id(r - 1L, c), id(r + 1L, c), id(r, c - 1L), id(r, c + 1L))) {
      pairs <- c(pairs, sprintf("-m %d %d 0.25", id(r, c), to))
    }
  }
  list(model = demography(setNames(rep(1, n), demes), sampled = sampled,
                          migration = stepping_stone(1, c(rows, cols))),
       sample = setNames(rep(10L, length(sampled)), sampled),
       scrm = c("-I", n, ifelse(demes %in% sampled, 10L, 0L), pairs))
}

bottleneck_model <- function() {
  n <- 20L
  demes <- paste0("d", seq_len(n))
  sampled <- demes[1:10]
  events <- c(lapply(demes, function(d) size_change(0.05, d, 0.1)),
              lapply(demes, function(d) size_change(0.2, d, 1)))
  list(model = demography(setNames(rep(1, n), demes), sampled = sampled,
                          migration = island_migration(1), events = events),
       sample = setNames(rep(10L, length(sampled)), sampled),
       scrm = c("-I", n, ifelse(demes %in% sampled, 10L, 0L), 1,
                sprintf("-en 0.05 %d 0.1", seq_len(n)), sprintf("-en 0.2 %d 1", seq_len(n))))
}

groups_model <- function() {
  n <- 20L
  demes <- paste0("d", seq_len(n))
  group <- rep(1:2, each = 10)
  rates <- outer(group, group, function(a, b) ifelse(a == b, 1 / 9, 0))
  diag(rates) <- 0
  sampled <- demes[c(1:5, 11:15)]
  pairs <- character()
  for (i in seq_len(n)) for (j in seq_len(n)) {
    if (rates[i, j] > 0) pairs <- c(pairs, sprintf("-m %d %d %.17g", i, j, rates[i, j]))
  }
  list(model = demography(setNames(rep(1, n), demes), sampled = sampled, migration = rates,
                          events = lapply(1:10, function(k) merge_demes(1, demes[10 + k],
                                                                        demes[k]))),
       sample = setNames(rep(10L, length(sampled)), sampled),
       scrm = c("-I", n, ifelse(demes %in% sampled, 10L, 0L), pairs,
                sprintf("-ej 1 %d %d", 11:20, 1:10)))
}

models <- list(ring = ring_model(), torus = torus_model(), bottleneck = bottleneck_model(),
               groups = groups_model())

elapsed <- function(expr) system.time(expr, gcFirst = FALSE)[["elapsed"]]

ours <- function(m) {
  prior <- data.frame(mutation = rep(0.5, genealogies / nloci))
  function() simulate_demography(prior, m$model, "smm", sample_size = m$sample, nloci = nloci,
                                 progress = FALSE)
}

theirs <- function(m) {
  genes <- sum(m$sample)
  arguments <- c(genes, genealogies, m$scrm, "-L", "-seed", 1, 2, 3)
  function() system2("scrm", as.character(unlist(strsplit(arguments, " "))), stdout = FALSE)
}

scrm_available <- nzchar(Sys.which("scrm"))
rows <- list()
for (name in names(models)) {
  m <- models[[name]]
  functions <- list(ours(m))
  if (scrm_available) functions <- c(functions, theirs(m))
  for (f in functions) f()  # warm-up
  timings <- matrix(NA_real_, repetitions, length(functions))
  for (i in seq_len(repetitions)) for (j in seq_along(functions)) {
    set.seed(1)
    timings[i, j] <- elapsed(functions[[j]]())
  }
  times <- apply(timings, 2, median)
  peer <- if (scrm_available) times[2] else NA_real_
  rows[[name]] <- data.frame(model = name, genealogies = genealogies,
                             tarnwick_ms = 1000 * times[1] / genealogies,
                             scrm_ms = 1000 * peer / genealogies,
                             scrm_over_tarnwick = peer / times[1])
}
table <- do.call(rbind, rows)

# Peak resident memory of a 100 x 100 torus, 10 sampled demes x 10 genes.
peak_of <- function(code) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c("suppressPackageStartupMessages(library(Tarnwick))", "set.seed(1)", code,
               "status <- readLines('/proc/self/status')",
               "cat(sub('[^0-9]*([0-9]+).*', '\\\\1', grep('^VmHWM', status, value = TRUE)))"),
             script)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script), stdout = TRUE)
  as.numeric(out[length(out)]) / 1024
}
baseline <- peak_of("invisible(NULL)")
torus <- peak_of(paste0(
  "demes <- paste0('d', 1:10000); ",
  "m <- demography(setNames(rep(1, 10000), demes), sampled = demes[seq(1, 10000, by = 1001)], ",
  "migration = stepping_stone(1, c(100, 100))); ",
  "r <- simulate_demography(data.frame(mutation = c(0.5, 1)), m, 'smm', sample_size = 10, ",
  "nloci = 5, progress = FALSE)"))

formatted <- data.frame(
  model = table$model, genealogies = table$genealogies,
  `Tarnwick ms/genealogy` = sprintf("%.4f", table$tarnwick_ms),
  `scrm ms/genealogy` = sprintf("%.4f", table$scrm_ms),
  `scrm / Tarnwick` = sprintf("%.1f", table$scrm_over_tarnwick), check.names = FALSE)
print(formatted, row.names = FALSE)
memory_line <- sprintf(paste("100 x 100 torus, 10 sampled demes x 10 genes: peak RSS %.1f MB",
                             "(R with Tarnwick loaded: %.1f MB)"), torus, baseline)
cat("\n", memory_line, "\n", sep = "")

commit <- tryCatch(system2("git", c("rev-parse", "--short", "HEAD"), stdout = TRUE),
                   error = function(e) "unknown")
cpu <- tryCatch(sub(".*: ", "", grep("model name", readLines("/proc/cpuinfo"), value = TRUE)[1]),
                error = function(e) "unknown CPU")
load <- tryCatch(strsplit(readLines("/proc/loadavg"), " ")[[1]][1], error = function(e) "?")
header <- sprintf("## %s UTC, commit %s, %s (%d cores, load %s), %s, %d repetitions",
                  format(Sys.time(), "%Y-%m-%d %H:%M", tz = "UTC"), commit, cpu,
                  parallel::detectCores(), load, R.version.string, repetitions)
lines <- c("", header, "",
           paste0("| ", paste(names(formatted), collapse = " | "), " |"),
           paste0("|", paste(rep(" --- |", ncol(formatted)), collapse = "")),
           apply(formatted, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |")),
           "", memory_line)
if (!file.exists(results_file)) {
  writeLines(c("# Demographic models against scrm, per genealogy",
               "",
               "Appended by `make bench` (bench/demography.R): the whole run of",
               "simulate_demography() (genealogy, stepwise mutations at theta 0.5, the nine",
               "statistics) against scrm -L (genealogies only) on the same model; the models",
               "are described at the top of the script."), results_file)
}
cat(lines, file = results_file, sep = "\n", append = TRUE)
