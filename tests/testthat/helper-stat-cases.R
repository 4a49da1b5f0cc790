# Worked cases of the summary statistics with their exact values, shared by
# every test that computes statistics from alleles. A case holds its loci,
# each locus a list of the allele vectors of the demes in order; `locus` holds
# the expected per-locus values of a one-locus case, `summary` the expected
# table row of a several-locus case, and `line` the expected line of
# "sim_stats.out" where it is known.

stat_case_h_553 <- log(3) - 2 / 3 * log(2)  # Shannon index of frequencies 2/3, 1/3

stat_cases <- list(
  list(
    name = "two demes sharing one allele",
    loci = list(list(c(5, 5, 7), c(7, 7, 7))),
    locus = c(fst_num = 1, fst_den = 2, F_ST = 0.5,
              tot_nb_all = 2, avg_nb_all = 1.5, tot_het = 8 / 15, avg_het = 1 / 3,
              tot_var_sze = 16 / 15, avg_var_sze = 2 / 3,
              tot_Shannon = stat_case_h_553, avg_Shannon = stat_case_h_553)
  ),
  list(
    name = "two demes fixed for different alleles",
    loci = list(list(c(5, 5), c(7, 7))),
    locus = c(fst_num = 2, fst_den = 2, F_ST = 1,
              tot_nb_all = 2, avg_nb_all = 1, tot_het = 2 / 3, avg_het = 0,
              tot_var_sze = 4 / 3, avg_var_sze = 0,
              tot_Shannon = log(2), avg_Shannon = 0)
  ),
  list(
    name = "more diversity within than among demes (negative F_ST)",
    loci = list(list(c(3, 4, 4), c(4, 5, 6))),
    locus = c(fst_num = -1 / 6, fst_den = 7 / 3, F_ST = -1 / 14,
              tot_nb_all = 4, avg_nb_all = 2.5, tot_het = 4 / 5, avg_het = 5 / 6,
              tot_var_sze = 16 / 15, avg_var_sze = 2 / 3,
              tot_Shannon = 0.5 * log(6) + 0.5 * log(2),
              avg_Shannon = stat_case_h_553 + log(3))
  ),
  list(
    name = "negative allele values, as under the stepwise model",
    loci = list(list(c(-3, -2, -2), c(-2, -1, 0))),
    locus = c(fst_num = -1 / 6, fst_den = 7 / 3, F_ST = -1 / 14,
              tot_nb_all = 4, avg_nb_all = 2.5, tot_het = 4 / 5, avg_het = 5 / 6,
              tot_var_sze = 16 / 15, avg_var_sze = 2 / 3,
              tot_Shannon = 0.5 * log(6) + 0.5 * log(2),
              avg_Shannon = stat_case_h_553 + log(3))
  ),
  list(
    # 999 values between the two carried ones change only the variances
    name = "a wide gap between the allele values",
    loci = list(list(c(0, 0, 1000), c(1000, 1000, 1000))),
    locus = c(fst_num = 1, fst_den = 2, F_ST = 0.5,
              tot_nb_all = 2, avg_nb_all = 1.5, tot_het = 8 / 15, avg_het = 1 / 3,
              tot_var_sze = 16 / 15 * 250000, avg_var_sze = 2 / 3 * 250000,
              tot_Shannon = stat_case_h_553, avg_Shannon = stat_case_h_553)
  ),
  list(
    name = "a monomorphic locus",
    loci = list(list(c(4, 4, 4), c(4, 4, 4))),
    locus = c(fst_num = 0, fst_den = 0, F_ST = NaN,
              tot_nb_all = 1, avg_nb_all = 1, tot_het = 0, avg_het = 0,
              tot_var_sze = 0, avg_var_sze = 0, tot_Shannon = 0, avg_Shannon = 0)
  ),
  list(
    name = "unequal sample sizes",
    loci = list(list(c(1, 1, 2), c(2, 2))),
    locus = c(fst_num = 28 / 45, fst_den = 76 / 45, F_ST = 7 / 19,
              tot_nb_all = 2, avg_nb_all = 1.5, tot_het = 0.6, avg_het = 1 / 3,
              tot_var_sze = 0.3, avg_var_sze = 1 / 6,
              tot_Shannon = -(0.4 * log(0.4) + 0.6 * log(0.6)),
              avg_Shannon = stat_case_h_553)
  ),
  list(
    name = "one gene copy per deme",
    loci = list(list(1, 2, 2)),
    locus = c(fst_num = NaN, fst_den = NaN, F_ST = NaN,
              tot_nb_all = 2, avg_nb_all = 1, tot_het = 2 / 3, avg_het = NaN,
              tot_var_sze = 1 / 3, avg_var_sze = NaN,
              tot_Shannon = stat_case_h_553, avg_Shannon = 0)
  ),
  list(
    name = "a single deme",
    loci = list(list(c(5, 5, 7))),
    locus = c(fst_num = NaN, fst_den = NaN, F_ST = NaN,
              tot_nb_all = 2, avg_nb_all = 2, tot_het = 2 / 3, avg_het = 2 / 3,
              tot_var_sze = 4 / 3, avg_var_sze = 4 / 3,
              tot_Shannon = stat_case_h_553, avg_Shannon = stat_case_h_553)
  ),
  list(
    # the monomorphic third locus adds 0 to both F_ST sums
    name = "three loci, one of them monomorphic",
    loci = list(list(c(5, 5, 7), c(7, 7, 7)),
                list(c(5, 5, 5), c(7, 7, 7)),
                list(c(4, 4, 4), c(4, 4, 4))),
    summary = c(tot_nb_all = 5 / 3, avg_nb_all = 7 / 6, tot_het = 17 / 45,
                avg_het = 1 / 9, F_ST = 0.8, tot_var_sze = 34 / 45, avg_var_sze = 2 / 9,
                tot_Shannon = (stat_case_h_553 + log(2)) / 3,
                avg_Shannon = stat_case_h_553 / 3),
    line = paste0("  1.666667\t  1.166667\t  0.377778\t  0.111111\t  0.800000\t",
                  "  0.755556\t  0.222222\t  0.443220\t  0.212171\n")
  )
)

stat_case <- function(name) {
  Filter(function(case) identical(case$name, name), stat_cases)[[1]]
}

# The genotypes data frame of a case: one row per gene copy, demes numbered
# from 1 and loci named L1, L2, ...
stat_case_genotypes <- function(loci) {
  rows <- list()
  for (l in seq_along(loci)) {
    for (j in seq_along(loci[[l]])) {
      alleles <- loci[[l]][[j]]
      rows[[length(rows) + 1L]] <- data.frame(
        deme = rep(j, length(alleles)), locus = rep(paste0("L", l), length(alleles)),
        allele = alleles, stringsAsFactors = FALSE)
    }
  }
  do.call(rbind, rows)
}

# A row of statistics as the library writes it to "sim_stats.out".
stat_table_line <- function(row) {
  paste0(paste(sprintf("%10.6f", unlist(row)), collapse = "\t"), "\n")
}

stat_table_columns <- c("tot_nb_all", "avg_nb_all", "tot_het", "avg_het", "F_ST",
                        "tot_var_sze", "avg_var_sze", "tot_Shannon", "avg_Shannon")
