# The calls that scripts/valgrind.sh runs under memcheck: both routines over
# typical settings, refused arguments and prior files, and the edge cases in
# which a run stops part-way (overflow, a full disk, an output that cannot be
# opened). Each call runs in a fresh directory; the script stops at the first
# call that does not print what it should, so a quiet memcheck log also means
# that every call took the path it was meant to take.
library(Tarnwick)

island <- function(nsets, model, npop, nloci, nsampled, sample_size) {
  invisible(.C("SimulateIslandModel", as.integer(nsets), as.integer(model), as.integer(npop),
               as.integer(nloci), as.integer(nsampled), as.integer(sample_size),
               PACKAGE = "Tarnwick"))
}

tree <- function(npop, deme_size, mig_rate, mut_rate, nsampled, sample_size, nrep) {
  invisible(.C("SimulateCoalescentTree", as.integer(npop), as.integer(deme_size),
               as.double(mig_rate), as.double(mut_rate), as.integer(nsampled),
               as.integer(sample_size), as.integer(nrep), NAOK = TRUE, PACKAGE = "Tarnwick"))
}

calls <- 0L

# Runs `call` in a fresh directory laid out by `prepare` and checks that the
# console matches `console` (a regular expression; "^$" for silence).
check <- function(what, console, call, prepare = function() NULL) {
  Tarnwick:::in_private_directory(function() {
    prepare()
    printed <- paste(capture.output(call), collapse = "\n")
    if (!grepl(console, printed)) {
      stop(sprintf("%s: printed [%s], expected /%s/", what, printed, console))
    }
  })
  calls <<- calls + 1L
}

prior <- function(text) function() writeLines(text, "prior_val.in")
full_disk <- function(name, text = NULL) function() {
  if (!is.null(text)) writeLines(text, "prior_val.in")
  file.symlink("/dev/full", name)
}

set.seed(42)

# Typical runs: every model, unsampled demes, several data sets and loci.
check("infinite alleles", "^$", island(3, 0, 4, 5, 3, 6), prior(c("1 0.5", "2 1", "0.2 4")))
check("K alleles", "^$", island(2, 1, 3, 4, 2, 5), prior(c("0.5 1", "3 0.25")))
check("stepwise", "^$", island(2, 2, 5, 3, 5, 4), prior(c("1 2", "4 0.5")))
check("one sampled deme, no migration", "^$", island(1, 2, 3, 3, 1, 8), prior("2 0"))
check("tree run", "^$", tree(4, 20, 0.5, 0.3, 3, 4, 25))
check("tree run, one deme", "^$", tree(1, 50, 0, 0.2, 1, 10, 10))

# Edge cases that complete.
check("no data set", "^$", island(0, 2, 2, 2, 2, 2), prior(character()))
check("one gene per deme", "^$", island(1, 2, 3, 2, 3, 1), prior("1 1"))
check("a sample of one gene", "^$", tree(2, 10, 0.5, 1, 1, 1, 3))
check("no replicate", "^$", tree(2, 10, 0.5, 0.1, 2, 2, 0))

# Refusals: arguments, prior shape, prior values.
check("island npop 0", "npop is 0", island(1, 2, 0, 2, 1, 2), prior("1 1"))
check("island nsampled above npop", "nsampled is 3", island(1, 2, 2, 2, 3, 2), prior("1 1"))
check("island model 7", "model is 7", island(1, 7, 2, 2, 2, 2), prior("1 1"))
check("island nloci 0", "nloci is 0", island(2, 0, 2, 0, 2, 2), prior(c("1 1", "1 1")))
check("island nsets negative", "nsets is -1", island(-1, 2, 2, 2, 2, 2), prior("1 1"))
check("island sample too large", "too large", island(1, 2, 2, 2, 2, 2^30), prior("1 1"))
check("no prior file", "file not found", island(1, 2, 2, 2, 2, 2))
check("prior letter", "unexpected character at line no. 2", island(2, 2, 2, 2, 2, 2),
      prior(c("1 1", "1 x")))
check("prior columns", "columns at line no. 1 is larger", island(1, 2, 2, 2, 2, 2),
      prior("1 1 1"))
check("prior lines", "number of lines \\(2\\) is larger", island(1, 2, 2, 2, 2, 2),
      prior(c("1 1", "1 1")))
check("prior negative mutation", "mutation parameter at line no. 1", island(1, 2, 2, 2, 2, 2),
      prior("-1 1"))
check("prior no migration", "is 0 while several demes", island(1, 2, 2, 2, 2, 2), prior("1 0"))
check("prior migration too large", "too large for the sample", island(1, 2, 2, 2, 2, 2),
      prior("1 1e308"))
check("prior migration too small", "too small for the times", island(1, 0, 2, 2, 2, 2),
      prior("0 5e-324"))
check("tree migration too large", "too large for the sample", tree(2, 10, 1e308, 0.1, 2, 2, 2))
check("tree npop 0", "npop is 0", tree(0, 10, 0.5, 0.1, 1, 2, 2))
check("tree nrep negative", "nrep is -1", tree(2, 10, 0.5, 0.1, 2, 2, -1))
check("tree migration too small", "too small for the times", tree(2, 10, 5e-324, 0, 2, 2, 2))
check("tree deme_size 0", "deme_size is 0", tree(2, 0, 0.5, 0.1, 2, 2, 2))
check("tree mut_rate NaN", "mut_rate must be finite", tree(2, 10, 0.5, NaN, 2, 2, 2))
check("tree no migration", "mig_rate is 0", tree(2, 10, 0, 0.1, 2, 2, 2))
check("tree single deme", "single deme", tree(1, 10, 0.5, 0.1, 1, 2, 2))

# Runs that stop part-way.
check("island Poisson overflow", "range of a 32-bit integer", island(2, 0, 2, 5, 2, 3),
      prior(c("0 1", "1e12 1")))
check("tree Poisson overflow", "range of a 32-bit integer", tree(2, 10, 0.5, 1e12, 2, 3, 5))
check("table on a full disk", "sim_stats.out: write error", island(60, 2, 2, 2, 2, 2),
      full_disk("sim_stats.out", rep("1 1", 60)))
check("tmp.dat on a full disk", "tmp.dat: write error", tree(2, 10, 0.5, 0.1, 2, 2, 1000),
      full_disk("tmp.dat"))
check("table cannot be opened", "Can't open sim_stats.out", island(1, 2, 2, 2, 2, 2),
      function() {
        writeLines("1 1", "prior_val.in")
        dir.create("sim_stats.out")
      })
check("tmp.dat cannot be opened", "Can't open tmp.dat", tree(2, 10, 0.5, 0.1, 2, 2, 2),
      function() dir.create("tmp.dat"))

cat(sprintf("valgrind-calls: %d calls took their expected paths\n", calls))
