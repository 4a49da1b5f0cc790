# The benchmark workloads: W1 to W5 island runs (model 2 stepwise, 0 infinite
# alleles), T1 a binary-marker run. Read by bench.R and compare.R.
workloads <- list(
  W1 = list(kind = "island", model = 2L, npop = 20L, nsampled = 10L, sample_size = 20L,
            mig = 1, mut = 0.5, nsets = 1000L, nloci = 20L),
  W2 = list(kind = "island", model = 2L, npop = 100L, nsampled = 10L, sample_size = 10L,
            mig = 0.5, mut = 0.5, nsets = 250L, nloci = 20L),
  W3 = list(kind = "island", model = 2L, npop = 1000L, nsampled = 10L, sample_size = 10L,
            mig = 1, mut = 0.5, nsets = 25L, nloci = 20L),
  W4 = list(kind = "island", model = 2L, npop = 5L, nsampled = 5L, sample_size = 40L,
            mig = 5, mut = 0.5, nsets = 250L, nloci = 20L),
  W5 = list(kind = "island", model = 0L, npop = 20L, nsampled = 10L, sample_size = 20L,
            mig = 1, mut = 20, nsets = 1000L, nloci = 20L),
  T1 = list(kind = "tree", npop = 10L, deme_size = 100L, nsampled = 5L, sample_size = 10L,
            mig = 0.01, mut = 0.001, nrep = 20000L)
)

# The .C routine of a workload, its arguments and the file it writes.
routine_name <- function(w) {
  if (w$kind == "island") "SimulateIslandModel" else "SimulateCoalescentTree"
}
routine_arguments <- function(w) {
  if (w$kind == "island") {
    list(w$nsets, w$model, w$npop, w$nloci, w$nsampled, w$sample_size)
  } else {
    list(w$npop, w$deme_size, as.double(w$mig), as.double(w$mut), w$nsampled,
         w$sample_size, w$nrep)
  }
}
output_file <- function(w) if (w$kind == "island") "sim_stats.out" else "tmp.dat"
