# The embedded default example: 20 data sets from a log-uniform prior, the
# stepwise mutation model, 10 demes of which 5 are sampled with 10 genes
# each, 10 loci. Prints the head of the resulting table.
library(Tarnwick)

set.seed(2024)
prior <- generate.prior(20, mutation = c(0.01, 1), migration = c(0.1, 10),
                        distribution = "log-uniform")
table <- simulate_island_model(prior, model = "smm", npop = 10, nsampled = 5,
                               sample_size = 10, nloci = 10, progress = FALSE)
cat("Island model, stepwise mutation: 20 data sets, 10 demes (5 sampled x 10 genes),",
    "10 loci\n\n")
print(head(table), digits = 4)
cat(sprintf("\n%d rows, %d columns: %s\n", nrow(table), ncol(table),
            paste(names(table), collapse = " ")))
cat(paste0(
  "Columns: alleles (nb_all), gene diversity (het), F_ST, variance of allele size in repeats ",
  "(var_sze), Shannon index; tot_ = whole sample, avg_ = mean over demes, except avg_Shannon, ",
  "a sum over demes. Details: ?island_stats\n"
))
