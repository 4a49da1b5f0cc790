# Output files that cannot be opened or written: a full disk (the output name
# made a symbolic link to /dev/full, which takes no byte) and a name that is
# taken by a directory. Each is one message naming the file; the call returns
# with its files closed and R's random state handed back.

# Runs one routine after `prepare()` has laid out its files; returns the
# console text, whether a random state was handed back (there is none before
# the call), and how many files were left open.
write_error_call <- function(routine, args, prepare) {
  run <- native_call(routine, args, prepare = prepare)
  list(console = run$console,
       seed_handed_back = !is.null(run$seed_after),
       files_leaked = run$files_leaked)
}

write_error_prior <- function(nsets) {
  writeLines(sprintf("%g %g", seq_len(nsets) / 10, 1), "prior_val.in")
}

write_error_island <- function(nsets) {
  list(as.integer(nsets), 2L, 3L, 2L, 2L, 3L)  # nsets, model, npop, nloci, nsampled, sample_size
}

write_error_tree <- function(nrep) {
  list(3L, 10L, 0.5, 0.2, 2L, 3L, as.integer(nrep))  # npop, N, m, mu, nsampled, n, nrep
}

test_that("a full disk and an output name taken by a directory are each one message", {
  skip_if_not(file.exists("/dev/full"), "no /dev/full on this system")
  disk_full <- function(name) function() file.symlink("/dev/full", name)
  cases <- list(
    # A short table fails when it is closed, a long one while it is written.
    list("table, fails on close", "SimulateIslandModel", write_error_island(1),
         function() {
           write_error_prior(1)
           disk_full("sim_stats.out")()
         },
         "sim_stats.out: write error, the file is incomplete... Please check the disk\n"),
    list("table, fails while written", "SimulateIslandModel", write_error_island(120),
         function() {
           write_error_prior(120)
           disk_full("sim_stats.out")()
         },
         "sim_stats.out: write error, the file is incomplete... Please check the disk\n"),
    list("table name is a directory", "SimulateIslandModel", write_error_island(1),
         function() {
           write_error_prior(1)
           dir.create("sim_stats.out")
         },
         "Can't open sim_stats.out for output!\n"),
    list("tmp.dat, fails on close", "SimulateCoalescentTree", write_error_tree(2),
         disk_full("tmp.dat"),
         "tmp.dat: write error, the file is incomplete... Please check the disk\n"),
    list("tmp.dat, fails while written", "SimulateCoalescentTree", write_error_tree(2000),
         disk_full("tmp.dat"),
         "tmp.dat: write error, the file is incomplete... Please check the disk\n"),
    list("tmp.dat name is a directory", "SimulateCoalescentTree", write_error_tree(2),
         function() dir.create("tmp.dat"),
         "Can't open tmp.dat for output!\n")
  )
  for (case in cases) {
    name <- case[[1]]
    run <- write_error_call(case[[2]], case[[3]], case[[4]])
    expect_identical(run$console, case[[5]], info = name)
    expect_true(run$seed_handed_back, info = name)
    if (!is.na(run$files_leaked)) expect_identical(run$files_leaked, 0L, info = name)
  }
})

