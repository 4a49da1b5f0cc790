# SNP loci (model "snp"): the cost of one locus genealogy with its infinite-
# sites mutations and SNP statistics, against scrm on the same model, for the
# issue's design: 10 demes, all sampled, 10 gene copies each, 5000 unlinked
# loci of one SNP, theta 1 per locus, M 2. Ours: rows of 5000 loci with the
# groups snp, deme, pair, sfs and joint_sfs; scrm: the same number of
# genealogies of 100 genes in 10 demes (-I 10 10 ... 2), with infinite-sites
# mutations (-t 1, its output to /dev/null) and with genealogies only (-L).
# The same island as a demography() model through simulate_demography() (the
# model's genealogy builder) is timed beside it. Median over the
# repetitions, taking turns; all in one run. Then the issue's table of 10^5
# rows: projected from the figure per genealogy, and measured on a scaled
# run of --cluster-rows rows on up to 14 local workers, with a run of one row
# per worker to tell the cluster's start-up from the cost per row; and the
# peak memory of fresh R processes as the sample grows. Prints the table and
# appends it to bench/SNP.md.
#
#   R_LIBS=build/rlib Rscript bench/snp.R [--reps=N] [--rows=R] [--workers=W]
#                                         [--cluster-rows=C] [--out=FILE]
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(sprintf("^--%s=", name), args, value = TRUE)
  if (length(hit) == 0L) default else sub("^--[^=]+=", "", hit[1])
}
repetitions <- as.integer(option("reps", "5"))
rows <- as.integer(option("rows", "10"))
workers <- as.integer(option("workers", as.character(min(14L, parallel::detectCores()))))
cluster_rows <- as.integer(option("cluster-rows", "2000"))
results_file <- option("out", file.path("bench", "SNP.md"))
suppressPackageStartupMessages(library(Tarnwick))

npop <- 10L
genes <- 10L
nloci <- 5000L
theta <- 1
migration <- 2
statistics <- c("snp", "deme", "pair", "sfs", "joint_sfs")
genealogies <- rows * nloci

ours <- function(n_rows = rows, cl = NULL) {
  set.seed(1)
  prior <- data.frame(mutation = rep(theta, n_rows), migration = migration)
  simulate_island_model(prior, "snp", npop = npop, sample_size = genes, nloci = nloci,
                        statistics = statistics, progress = FALSE, cl = cl)
}
island_model <- demography(sizes = setNames(rep(1, npop), paste0("d", seq_len(npop))),
                           migration = island_migration(migration))
ours_model <- function() {
  set.seed(1)
  simulate_demography(data.frame(mutation = rep(theta, rows)), island_model, "snp",
                      sample_size = genes, nloci = nloci, statistics = statistics,
                      progress = FALSE)
}
scrm_arguments <- function(extra) {
  c(npop * genes, genealogies, "-I", npop, rep(genes, npop), migration, extra,
    "-seed", 1, 2, 3)
}
scrm_available <- nzchar(Sys.which("scrm"))
elapsed <- function(f) system.time(f(), gcFirst = FALSE)[["elapsed"]]
variants <- list(ours = function() ours(), ours_model = ours_model)
if (scrm_available) {
  variants$scrm_t <- function() system2("scrm", scrm_arguments(c("-t", theta)), stdout = FALSE)
  variants$scrm_L <- function() system2("scrm", scrm_arguments("-L"), stdout = FALSE)
}
columns <- ncol(ours(1L)) - 2L
timings <- matrix(NA_real_, repetitions, length(variants), dimnames = list(NULL, names(variants)))
for (i in seq_len(repetitions)) {
  for (j in seq_along(variants)) timings[i, j] <- elapsed(variants[[j]])
}
seconds <- apply(timings, 2, median)
per_genealogy <- 1e6 * seconds / genealogies

# The issue's table: 10^5 rows of 5000 loci, projected from the figure per
# genealogy; and timed runs of one row per worker and of `cluster_rows` rows
# on `workers` workers (each starting its cluster): the difference gives the
# cost per row once the workers run, the first run the start-up.
target_rows <- 1e5
projected_hours <- per_genealogy[["ours"]] * target_rows * nloci / 1e6 / 3600
startup_seconds <- if (workers > 1L) elapsed(function() ours(workers, cl = workers)) else NA
cluster_seconds <- if (workers > 1L) elapsed(function() ours(cluster_rows, cl = workers)) else NA
cluster_per_row <- (cluster_seconds - startup_seconds) / (cluster_rows - workers)
cluster_hours <- (startup_seconds + cluster_per_row * (target_rows - workers)) / 3600

# Peak resident memory (VmHWM) of a fresh R process simulating one row of
# 200 loci, as the genes per deme grow; the baseline loads the package only.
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
sample_genes <- c(10L, 100L, 1000L, 10000L)
baseline <- peak_of("invisible(0)")
memory <- vapply(sample_genes, function(n) {
  peak_of(sprintf(paste0("invisible(simulate_island_model(data.frame(mutation = 1, ",
                         "migration = 2), 'snp', npop = 10, sample_size = %d, nloci = 200, ",
                         "statistics = c('snp', 'deme', 'pair'), progress = FALSE))"), n)) -
    baseline
}, numeric(1))

labels <- c(ours = "ours (genealogy, SNP, statistics)",
            ours_model = "ours, the island as a demography() model",
            scrm_t = "scrm -t (infinite sites)",
            scrm_L = "scrm -L (genealogies only)")
lines <- c(
  sprintf("## %s UTC, commit %s, %s, %d cores, %d repetitions",
          format(Sys.time(), tz = "UTC", "%Y-%m-%d %H:%M"),
          tryCatch(system2("git", c("rev-parse", "--short", "HEAD"), stdout = TRUE),
                   error = function(e) "?"), R.version.string, parallel::detectCores(),
          repetitions),
  "",
  sprintf(paste("Design: %d demes x %d gene copies, %d unlinked loci of one SNP, theta %g,",
                "M %g; %d rows (%s genealogies); %d columns of statistics."),
          npop, genes, nloci, theta, migration, rows, format(genealogies, big.mark = ","),
          columns),
  "",
  "| run | seconds | us per locus genealogy | its time / ours |",
  "|---|---|---|---|",
  sprintf("| %s | %.2f | %.1f | %.1f |", labels[names(seconds)], seconds, per_genealogy,
          seconds / seconds[["ours"]]),
  "",
  sprintf(paste("10^5 rows x %d loci: %.1f hours in one process by the figure above.",
                "On %d workers, %d rows took %.1f s and %d rows %.1f s (start-up included",
                "in each): %.4f s per row once running, so %.2f hours (%.0f minutes) for",
                "10^5 rows on %d workers, a projection from the scaled run."),
          nloci, projected_hours, workers, workers, startup_seconds, cluster_rows,
          cluster_seconds, cluster_per_row, cluster_hours, 60 * cluster_hours, workers),
  "",
  sprintf(paste("Peak memory above an R process with the package loaded (%.0f MB),",
                "one row of 200 loci in 10 demes:"), baseline),
  sprintf("- %d gene copies per deme: %.1f MB", sample_genes, memory),
  ""
)
cat(lines, sep = "\n")
cat(lines, file = results_file, sep = "\n", append = TRUE)
