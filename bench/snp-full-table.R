# The whole table the SNP benchmark projects: 10^5 rows of 5000 unlinked SNP
# loci, 10 demes x 10 gene copies, theta 1, M 2, every SNP group, on 14 local
# workers. About ten minutes on 14 free cores and half a gigabyte of result.
#   R_LIBS=build/rlib Rscript bench/snp-full-table.R
library(Tarnwick)
set.seed(1)
prior <- data.frame(mutation = rep(1, 1e5), migration = 2)
statistics <- c("snp", "deme", "pair", "sfs", "joint_sfs")
gc()
t <- system.time(tab <- simulate_island_model(prior, "snp", npop = 10L, sample_size = 10L, nloci = 5000L,
                        statistics = statistics, progress = FALSE, cl = 14))
cat(sprintf("rows %d, columns %d, elapsed %.1f s, load %s\n", nrow(tab), ncol(tab), t[["elapsed"]],
            paste(readLines("/proc/loadavg"), collapse = " ")))
cat(sprintf("peak RSS of the caller: %s\n", grep("VmHWM", readLines("/proc/self/status"), value = TRUE)))
