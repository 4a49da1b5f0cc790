# Chunks of a prior on the workers of a cluster: chunk i runs on stream i of
# L'Ecuyer-CMRG derived from the caller's seed, so the table depends on the
# seed and the number of chunks only, and rows come back in prior order.

interface_parallel_prior <- data.frame(mutation = seq(0.2, 2.4, by = 0.2),
                                       migration = rep(c(0.5, 1, 3), 4))

interface_run <- function(seed, ..., progress = FALSE) {
  set.seed(seed)
  simulate_island_model(interface_parallel_prior, "smm", npop = 8, nsampled = 3,
                        sample_size = 5, nloci = 3, progress = progress, ...)
}

test_that("the same seed and chunks give the same table, whatever the number of workers", {
  kind <- RNGkind()
  two_workers <- interface_run(31, cl = 2, chunks = 4)
  expect_identical(RNGkind(), kind)
  expect_identical(interface_run(31, cl = 2, chunks = 4), two_workers)

  one <- parallel::makePSOCKcluster(1)
  on.exit(parallel::stopCluster(one), add = TRUE)
  parallel::clusterCall(one, .libPaths, .libPaths())
  expect_identical(interface_run(31, cl = one, chunks = 4), two_workers)

  expect_identical(names(two_workers)[1:3], c("mutation", "migration", "tot_nb_all"))
  expect_identical(two_workers$mutation, interface_parallel_prior$mutation)
  expect_false(identical(interface_run(32, cl = 2, chunks = 4), two_workers))
})

test_that("chunk i is the serial run of its rows on the i-th stream after the caller's seed", {
  parallel_table <- interface_run(33, cl = 2, chunks = 3)

  set.seed(33)
  first_seed <- sample.int(.Machine$integer.max, 1L)
  saved <- .Random.seed
  on.exit(assign(".Random.seed", saved, envir = globalenv()), add = TRUE)
  set.seed(first_seed, kind = "L'Ecuyer-CMRG")
  stream <- .Random.seed
  pieces <- list()
  for (rows in list(1:4, 5:8, 9:12)) {
    assign(".Random.seed", stream, envir = globalenv())
    pieces[[length(pieces) + 1L]] <- simulate_island_model(
      interface_parallel_prior[rows, ], "smm", 8, 3, 5, 3)
    stream <- parallel::nextRNGStream(stream)
  }
  serial_table <- do.call(rbind, pieces)
  rownames(serial_table) <- NULL
  expect_identical(parallel_table, serial_table)
})

test_that("a failing chunk stops the run with an error that names it", {
  prior <- interface_parallel_prior
  prior$mutation[8] <- 1e12
  set.seed(34)
  expect_error(
    simulate_island_model(prior, "smm", 8, 3, 5, 3, cl = 2, chunks = 3),
    paste("chunk 2 of 3 (data sets 5 to 8) failed: the simulation stopped:",
          "SimulateIslandModel: a mutation count or an allele left the range of a 32-bit",
          "integer... the run was stopped"),
    fixed = TRUE
  )
})

test_that("a progress bar over a cluster changes nothing in the table", {
  quiet <- interface_run(35, cl = 2, chunks = 5)
  shown <- capture.output(with_bar <- interface_run(35, cl = 2, chunks = 5, progress = TRUE))
  expect_identical(with_bar, quiet)
  expect_match(paste(shown, collapse = ""), "100%", fixed = TRUE)
})

test_that("a worker that cannot find Tarnwick is given the caller's library paths", {
  inherited <- Sys.getenv("R_LIBS", unset = NA)
  Sys.setenv(R_LIBS = "")
  bare <- parallel::makePSOCKcluster(1)
  if (is.na(inherited)) Sys.unsetenv("R_LIBS") else Sys.setenv(R_LIBS = inherited)
  on.exit(parallel::stopCluster(bare), add = TRUE)
  if (parallel::clusterEvalQ(bare, requireNamespace("Tarnwick", quietly = TRUE))[[1]]) {
    skip("Tarnwick is installed in the workers' default library")
  }
  expect_identical(interface_run(36, cl = bare, chunks = 2),
                   interface_run(36, cl = 2, chunks = 2))
})
