# The cost of the mutation models of microsatellites per genealogy, against
# the stepwise model, in the table engine: the generalized stepwise model
# (two uniforms per mutation instead of one), gamma mutation rates and P per
# locus (one or a few gamma deviates per locus), and the size-range
# statistics (a sort of each deme's alleles per locus). Every variant runs
# the same prior in the same session, the variants taking turns, from the
# same seed; the figure is the median over the repetitions. Prints the table
# with the ratios to "smm" and appends it to bench/MODELS.md with the machine
# and the date.
#
#   R_LIBS=build/rlib Rscript bench/models.R [--reps=N] [--out=FILE]
#
# Workload: 250 data sets of 20 loci (5000 genealogies), 20 demes with 20
# genes in each of 10, migration 1, at a mutation parameter of 0.5 and of 5
# (with more mutations per genealogy the model's share of the cost grows).
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(sprintf("^--%s=", name), args, value = TRUE)
  if (length(hit) == 0L) default else sub("^--[^=]+=", "", hit[1])
}
repetitions <- as.integer(option("reps", "7"))
results_file <- option("out", file.path("bench", "MODELS.md"))

suppressPackageStartupMessages(library(Tarnwick))

nsets <- 250L
nloci <- 20L
variants <- list(
  "smm" = list(model = "smm"),
  "gsm P = 0" = list(model = "gsm", gsm_p = 0),
  "gsm P = 0.5" = list(model = "gsm", gsm_p = 0.5),
  "smm, gamma rates" = list(model = "smm", rate_shape = 2),
  "gsm P = 0.5, gamma rates and P" = list(model = "gsm", gsm_p = 0.5, rate_shape = 2,
                                          gsm_shape = 2),
  "smm, size statistics" = list(model = "smm", size_stats = TRUE)
)

run_variant <- function(variant, theta) {
  prior <- data.frame(mutation = rep(theta, nsets), migration = 1)
  if (!is.null(variant$gsm_p)) prior$gsm_p <- variant$gsm_p
  simulate_island_model(prior, variant$model, npop = 20, nsampled = 10, sample_size = 20,
                        nloci = nloci, rate_shape = variant$rate_shape,
                        gsm_shape = variant$gsm_shape,
                        size_stats = isTRUE(variant$size_stats), progress = FALSE)
}

elapsed <- function(expr) system.time(expr, gcFirst = FALSE)[["elapsed"]]

rows <- list()
for (theta in c(0.5, 5)) {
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
  rows[[length(rows) + 1L]] <- data.frame(
    theta = theta, variant = names(variants),
    `run s` = sprintf("%.3f", medians),
    `ms/genealogy` = sprintf("%.4f", 1000 * medians / (nsets * nloci)),
    `over smm` = sprintf("%.2f", medians / medians[1]),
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
  "# Mutation models: cost per genealogy against the stepwise model",
  "",
  "Appended by `make bench` (bench/models.R): 5000 genealogies of 200 genes",
  "in 10 of 20 demes, migration 1, through simulate_island_model().",
  ""
)
old <- if (file.exists(results_file)) readLines(results_file) else header
writeLines(c(old, section), results_file)
