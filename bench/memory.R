# Peak resident memory of the table engine on islands where the .C run's
# pools (every deme with a pool for the whole sample) would take gigabytes.
# Each setting runs in a fresh R process, which reports its peak resident
# set (VmHWM) after the run; an R process that only loads the package is the
# baseline. Not a test: a benchmark that prints its figures.
# Usage: Rscript memory.R   (with the package on R_LIBS)
settings <- list(
  "npop 1e6, 2 demes x 5 genes" =
    "npop = 1e6, nsampled = 2, sample_size = 5, nloci = 2",
  "npop = nsampled = 5000, 1 gene each" =
    "npop = 5000, nsampled = 5000, sample_size = 1, nloci = 2"
)
# Bytes the .C run would allocate for its pools: npop demes, each with a
# node pool and a lineage array of 2n - 1 entries (GeneNode 32 bytes, a
# pointer 8), n the whole sample.
c_pool_bytes <- function(npop, genes) npop * (2 * genes - 1) * (32 + 8)

peak_of <- function(code) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c("suppressPackageStartupMessages(library(Tarnwick))",
               "set.seed(1)",
               code,
               "status <- readLines('/proc/self/status')",
               "cat(sub('[^0-9]*([0-9]+).*', '\\\\1', grep('^VmHWM', status, value = TRUE)))"),
             script)
  started <- Sys.time()
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script), stdout = TRUE)
  c(peak_mb = as.numeric(out[length(out)]) / 1024,
    seconds = as.numeric(difftime(Sys.time(), started, units = "secs")))
}

baseline <- peak_of("invisible(NULL)")
cat(sprintf("R with Tarnwick loaded: peak RSS %.1f MB\n\n", baseline[["peak_mb"]]))
cat(sprintf("%-38s %12s %12s %14s %10s\n", "setting", "engine MB", "over R MB", ".C pools MB",
            "seconds"))
for (name in names(settings)) {
  code <- sprintf(paste0(
    "r <- simulate_island_model(data.frame(mutation = c(1, 2), migration = c(1, 5)), 'iam', ",
    "%s, branch_length = 'truncated')"), settings[[name]])
  peak <- peak_of(code)
  args <- eval(parse(text = sprintf("list(%s)", settings[[name]])))
  cat(sprintf("%-38s %12.1f %12.1f %14.0f %10.2f\n", name, peak[["peak_mb"]],
              peak[["peak_mb"]] - baseline[["peak_mb"]],
              c_pool_bytes(args$npop, args$nsampled * args$sample_size) / 2^20,
              peak[["seconds"]]))
}
