# Run from scripts/slurm-test.sh, inside its temporary directory, with a
# Slurm up: the same table through future.batchtools on Slurm, with the
# template the package ships, and under the sequential plan.
suppressPackageStartupMessages({
  library(Tarnwick)
  library(future)
  library(future.batchtools)
})
options(parallelly.slurm_expand_nodelist.manual = TRUE)
prior <- data.frame(mutation = seq(0.2, 2.4, by = 0.2), migration = rep(c(0.5, 1, 3), 4))
run <- function() {
  set.seed(41)
  simulate_island_model(prior, "smm", npop = 8, nsampled = 3, sample_size = 5, nloci = 3,
                        cl = "future", chunks = 3, progress = FALSE)
}
plan(sequential)
reference <- run()
template <- system.file("templates", "slurm.tmpl", package = "Tarnwick")
stopifnot(nzchar(template))
plan(batchtools_slurm, template = template, resources = list(walltime = 300))
on_slurm <- run()
plan(sequential)
if (!identical(on_slurm, reference)) {
  stop("the table computed on Slurm differs from the sequential table")
}
cat(sprintf("slurm-test: %d rows through batchtools_slurm, identical to the sequential table\n",
            nrow(on_slurm)))
