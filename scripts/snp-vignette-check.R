# How far the verdicts of the vignette "snp" hold: its analysis (abcrf model
# choice, then rejection within the chosen scenario) on fresh reference
# tables of 1,000 and 10,000 data sets per model, from seeds 1 and 2, for the
# file the vignette reads. Prints one line per table; the vignette quotes
# them. Several minutes on 14 cores.
#
#   R_LIBS=build/rlib Rscript scripts/snp-vignette-check.R
suppressPackageStartupMessages({library(Tarnwick); library(abcrf); library(abc)})
populations <- read.csv("inst/extdata/snp_example_populations.csv")
genes <- snp_genotypes("inst/extdata/snp_example.vcf.gz", populations)
design <- island_design(genes)
statistics <- c("snp", "deme", "pair", "sfs")
observed <- snp_stats(genes, statistics = statistics, maf = 0.05)
snp <- snp_settings(maf = 0.05, monomorphic = "drop")
prior <- list(mutation = c(0.2, 5), migration = c(0.3, 30), distribution = "log-uniform")
scenarios <- list(
  four_demes = c(list(model = "snp", npop = 4, design = design, snp = snp, statistics = statistics), prior),
  twenty_demes = c(list(model = "snp", npop = 20, design = design, snp = snp, statistics = statistics), prior))
used <- c("avg_S", "tot_pi", "tot_tajima_D", "var_het", "F_ST",
          grep("^nei_D[.]", names(observed), value = TRUE), paste0("sfs_", 2:9))
for (seed in c(1L, 2L)) for (n in c(1000L, 10000L)) {
  set.seed(seed)
  table <- simulate_scenarios(scenarios, nsets = n, progress = FALSE, cl = min(14L, parallel::detectCores()))
  input <- abc_input(table, observed, statistics = used)
  set.seed(seed)
  forest <- abcrf(scenario ~ ., data = input$data, ntree = 500, paral = TRUE, ncores = min(14L, parallel::detectCores()))
  target <- as.data.frame(as.list(input$target))
  choice <- predict(forest, target, training = input$data, ntree = 500, paral = TRUE, ncores = min(14L, parallel::detectCores()))
  chosen <- as.character(choice$allocation)
  fit_input <- abc_input(table, observed, statistics = used, scenario = chosen, scale = "log10")
  fit <- abc(fit_input$target, fit_input$param, fit_input$sumstat, tol = 0.1, method = "rejection")
  q <- apply(fit$unadj.values, 2, quantile, c(0.025, 0.5, 0.975))
  cat(sprintf("seed %d, %d per model: prior error %.3f, chosen %s, post.prob %.3f; log10 theta %s; log10 M %s\n",
      seed, n, forest$prior.err, chosen, choice$post.prob,
      paste(round(q[, 1], 2), collapse = " "), paste(round(q[, 2], 2), collapse = " ")))
}
