# The cost of the statistic groups in the table engine, against the row
# they are added to: the sample of nancycats (17 demes, 136 pairs, 9 loci,
# 474 gene copies with its gaps) under the stepwise model. Each variant runs
# the same prior in the same session, the variants taking turns, from the
# same seed; the figure is the median over the repetitions. "island" is the
# row without groups: its genealogies, mutations and the nine statistics.
# "added / island" is the time a group adds over that row. The genealogies
# and mutations alone take the island row's time less that of its
# statistics, which is measured (in the same session, as the median of as
# many repetitions) by the native statistics of observed genes on the
# genotypes of the same rows: the nine and the size range, one call per
# row, so at least what the engine spends on the nine. "added / gen+mut"
# is the added time over that difference: the figure the target holds to
# (at most 1 for the pair group).
# Prints the table and appends it to bench/GROUPS.md with the machine and
# the date.
#
#   R_LIBS=build/rlib Rscript bench/groups.R [--reps=N] [--out=FILE]
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(sprintf("^--%s=", name), args, value = TRUE)
  if (length(hit) == 0L) default else sub("^--[^=]+=", "", hit[1])
}
repetitions <- as.integer(option("reps", "7"))
results_file <- option("out", file.path("bench", "GROUPS.md"))

suppressPackageStartupMessages(library(Tarnwick))
if (!requireNamespace("adegenet", quietly = TRUE)) {
  message("adegenet is not installed: no nancycats, no groups benchmark")
  quit(status = 0)
}
data("nancycats", package = "adegenet", envir = environment())
design <- island_design(nancycats)

nsets <- 1000L
variants <- list(
  "island" = "island",
  "island + deme" = c("island", "deme"),
  "island + pair" = c("island", "pair"),
  "island + spread" = c("island", "spread"),
  "every group" = c("island", "size", "deme", "pair", "spread")
)

run_variant <- function(statistics, theta) {
  prior <- data.frame(mutation = rep(theta, nsets), migration = 2)
  simulate_island_model(prior, "smm", npop = 17, design = design, statistics = statistics,
                        progress = FALSE)
}

elapsed <- function(expr) system.time(expr, gcFirst = FALSE)[["elapsed"]]

# The native statistics of each row's genes, as observed data: the engine's
# genotypes are already in the layout, set after set.
statistics_time <- function(theta) {
  set.seed(1)
  prior <- data.frame(mutation = rep(theta, nsets), migration = 2)
  genes <- attr(simulate_island_model(prior, "smm", npop = 17, design = design,
                                      genotypes = TRUE, progress = FALSE), "genotypes")
  alleles <- split(as.integer(genes$allele), genes$set)
  sizes <- design$sample_size
  run <- function() {
    for (a in alleles) .Call(Tarnwick:::tarnwick_island_stats, sizes, a, 0L)
  }
  run()
  median(vapply(seq_len(repetitions), function(i) elapsed(run()), numeric(1)))
}

rows <- list()
for (theta in c(1, 8)) {
  message(sprintf("mutation parameter %g ...", theta))
  for (variant in variants) {  # warm-up
    set.seed(1)
    run_variant(variant, theta)
  }
  timings <- matrix(NA_real_, repetitions, length(variants))
  for (i in seq_len(repetitions)) {
    for (j in seq_along(variants)) {
      set.seed(1)
      timings[i, j] <- elapsed(run_variant(variants[[j]], theta))
    }
  }
  medians <- apply(timings, 2, median)
  genealogies_and_mutations <- medians[1] - statistics_time(theta)
  columns <- vapply(variants, function(v) ncol(run_variant(v, theta)[1, ]) - 2L, integer(1))
  rows[[length(rows) + 1L]] <- data.frame(
    theta = theta, statistics = names(variants), columns = columns,
    `run s` = sprintf("%.3f", medians),
    `ms/row` = sprintf("%.3f", 1000 * medians / nsets),
    `added / island` = sprintf("%.2f", (medians - medians[1]) / medians[1]),
    `added / gen+mut` = sprintf("%.2f", (medians - medians[1]) / genealogies_and_mutations),
    check.names = FALSE
  )
}
table <- do.call(rbind, rows)
print(table, row.names = FALSE)

cpu <- sub(".*: ", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1])
load <- tryCatch(scan("/proc/loadavg", what = "", n = 1L, quiet = TRUE),
                 error = function(e) "?")
commit <- suppressWarnings(tryCatch(
  system2("git", c("rev-parse", "--short", "HEAD"), stdout = TRUE, stderr = FALSE),
  error = function(e) "unknown"))
if (length(commit) != 1L) commit <- "unknown"
markdown_row <- function(x) paste0("| ", paste(x, collapse = " | "), " |")
section <- c(
  sprintf("## %s UTC, commit %s, %s (%d cores, load %s), %s, %d repetitions",
          format(Sys.time(), "%Y-%m-%d %H:%M", tz = "UTC"), commit, cpu,
          parallel::detectCores(), load, R.version.string, repetitions),
  "",
  markdown_row(names(table)),
  markdown_row(rep("---", ncol(table))),
  apply(table, 1, markdown_row),
  ""
)
header <- c(
  "# Statistic groups: cost against the row they are added to",
  "",
  "Appended by `make bench` (bench/groups.R): 1000 rows of the nancycats",
  "sample (17 demes, 136 pairs, 9 loci) under \"smm\", migration 2, through",
  "simulate_island_model(). \"added / island\" is the time a group adds over",
  "the row's genealogies, mutations and nine statistics, \"added / gen+mut\"",
  "over its genealogies and mutations alone (the row less its statistics,",
  "timed on the same genes); the target for the pair group is at most 1.",
  ""
)
old <- if (file.exists(results_file)) readLines(results_file) else header
writeLines(c(old, section), results_file)
