# simulate_island_model: the table's shape, chunked runs, the files it uses
# and how a problem reported by the native run reaches the user.

interface_stat_names <- c("tot_nb_all", "avg_nb_all", "tot_het", "avg_het", "F_ST",
                          "tot_var_sze", "avg_var_sze", "tot_Shannon", "avg_Shannon")

# The values of a result as the table file holds them, printed with six
# decimals by the C library (whose rounding R's sprintf shares).
interface_six_decimals <- function(table) {
  as.data.frame(lapply(table, function(x) as.numeric(sprintf("%.6f", x))))
}

interface_prior <- data.frame(mutation = c(0.5, 1, 0.2, 2, 0.8),
                              migration = c(1, 0.5, 4, 2, 1))

test_that("the result has the prior's two columns, the nine statistics and one row per data set", {
  set.seed(1)
  result <- simulate_island_model(interface_prior, "smm", npop = 8, nsampled = 3,
                                  sample_size = 6, nloci = 4)
  expect_s3_class(result, "data.frame")
  expect_identical(names(result), c("mutation", "migration", interface_stat_names))
  expect_identical(nrow(result), 5L)
  expect_true(all(vapply(result, is.double, logical(1))))
  expect_identical(result$mutation, interface_prior$mutation)
  expect_identical(result$migration, interface_prior$migration)
  expect_identical(rownames(result), as.character(1:5))
  expect_false(anyNA(result))
  expect_true(all(result$tot_nb_all >= 1 & result$avg_nb_all <= result$tot_nb_all))
})

test_that("a matrix prior and a drawn prior give what the matching data frame gives", {
  set.seed(2)
  from_frame <- simulate_island_model(interface_prior, "iam", 8, 3, 6, 2)
  set.seed(2)
  unnamed <- simulate_island_model(as.matrix(unname(interface_prior)), "iam", 8, 3, 6, 2)
  expect_identical(unnamed, from_frame)
  set.seed(2)
  swapped <- simulate_island_model(as.matrix(interface_prior[, c("migration", "mutation")]),
                                   "iam", 8, 3, 6, 2)
  expect_identical(swapped, from_frame)

  set.seed(3)
  drawn <- simulate_island_model(4, "kam", 8, 3, 6, 2, mutation = c(0.1, 1),
                                 migration = c(0.5, 5), distribution = "log-uniform")
  set.seed(3)
  prior <- generate.prior(4, c(0.1, 1), c(0.5, 5), "log-uniform", file = tempfile())
  # the same rows; only the drawn table records the prior it drew from
  expect_identical(as.data.frame(drawn),
                   as.data.frame(simulate_island_model(prior, "kam", 8, 3, 6, 2)))
})

test_that("statistics that divide by zero come back as NaN, not NA", {
  set.seed(4)
  one_gene <- simulate_island_model(interface_prior[1:2, ], "smm", 6, 3, 1, 3)
  for (column in c("avg_het", "avg_var_sze", "F_ST")) {
    expect_true(all(is.nan(one_gene[[column]])), label = column)
  }
  expect_false(anyNA(one_gene[c("tot_nb_all", "tot_het", "tot_var_sze", "avg_Shannon")]))
  one_deme <- simulate_island_model(interface_prior[1:2, ], "smm", 6, 1, 5, 3)
  expect_true(all(is.nan(one_deme$F_ST)))
  expect_identical(one_deme$avg_het, one_deme$tot_het)
})

test_that("chunked runs with a progress bar give the table of a single call", {
  set.seed(21)
  single <- simulate_island_model(12, "smm", 10, 4, 5, 3, mutation = c(0.1, 2),
                                  migration = c(0.2, 5), progress = FALSE)
  after_single <- .Random.seed
  for (chunks in c(2L, 5L, 12L, 40L)) {
    set.seed(21)
    shown <- capture.output(
      chunked <- simulate_island_model(12, "smm", 10, 4, 5, 3, mutation = c(0.1, 2),
                                       migration = c(0.2, 5), progress = TRUE,
                                       chunks = chunks)
    )
    expect_identical(chunked, single, label = sprintf("%d chunks", chunks))
    expect_identical(.Random.seed, after_single, label = sprintf("%d chunks", chunks))
    expect_match(paste(shown, collapse = ""), "100%", fixed = TRUE)
  }
})

test_that("the files left in dir are those of a single call, however the run was chunked", {
  single_dir <- tempfile()
  chunked_dir <- tempfile()
  dir.create(single_dir)
  dir.create(chunked_dir)
  set.seed(8)
  single <- simulate_island_model(interface_prior, "iam", 6, 2, 4, 2, dir = single_dir)
  set.seed(8)
  simulate_island_model(interface_prior, "iam", 6, 2, 4, 2, dir = chunked_dir, chunks = 3)
  for (file in c("prior_val.in", "sim_stats.out")) {
    expect_identical(readBin(file.path(chunked_dir, file), "raw", 1e5),
                     readBin(file.path(single_dir, file), "raw", 1e5), label = file)
  }
  expect_identical(sort(list.files(single_dir)), c("prior_val.in", "sim_stats.out"))
  expect_identical(read_stats_table(file.path(single_dir, "sim_stats.out")),
                   interface_six_decimals(single[-(1:2)]))
})

test_that("a default call leaves the working directory and the temporary directory as they were", {
  in_private_directory(function() {
    home <- getwd()
    writeLines("1 1", "prior_val.in")
    writeLines("old table", "sim_stats.out")
    temporary_before <- list.files(tempdir(), all.files = TRUE, no.. = TRUE)
    set.seed(5)
    simulate_island_model(interface_prior, "smm", 6, 2, 4, 2)
    simulate_island_model(interface_prior, "smm", 6, 2, 4, 2, chunks = 2)
    expect_identical(getwd(), home)
    expect_identical(sort(list.files(home)), c("prior_val.in", "sim_stats.out"))
    expect_identical(readLines(file.path(home, "prior_val.in")), "1 1")
    expect_identical(readLines(file.path(home, "sim_stats.out")), "old table")
    expect_identical(list.files(tempdir(), all.files = TRUE, no.. = TRUE), temporary_before)
  })
})

test_that("the working directory comes back when the run fails", {
  # Lifted, so that the run itself meets the overflow the bound on the
  # expected work would refuse up front.
  lifted <- options(tarnwick.max_events = Inf)
  on.exit(options(lifted), add = TRUE)
  home <- getwd()
  huge <- data.frame(mutation = c(0.5, 1e12), migration = 1)
  set.seed(6)
  expect_error(simulate_island_model(huge, "smm", 10, 3, 5, 5))
  expect_identical(getwd(), home)
})

test_that("a failure of the simulation is an error naming the row, with the rows done", {
  # Lifted, so that the run itself meets the overflow the bound on the
  # expected work would refuse up front.
  lifted <- options(tarnwick.max_events = Inf)
  on.exit(options(lifted), add = TRUE)
  huge <- data.frame(mutation = c(0.5, 1e12), migration = 1)
  set.seed(6)
  failure <- tryCatch(simulate_island_model(huge, "smm", 10, 3, 5, 5),
                      tarnwick_error = function(e) e)
  expect_identical(conditionMessage(failure), paste(
    "the simulation stopped at row 2 of the prior: a mutation count or an allele",
    "left the range of a 32-bit integer"
  ))
  set.seed(6)
  first_row <- simulate_island_model(huge[1, ], "smm", 10, 3, 5, 5)
  expect_identical(failure$partial, first_row)
  set.seed(6)
  chunked <- tryCatch(simulate_island_model(huge[c(1, 1, 2), ], "smm", 10, 3, 5, 5,
                                            chunks = 3),
                      tarnwick_error = function(e) e)
  expect_match(conditionMessage(chunked), "stopped at row 3 of the prior", fixed = TRUE)
  expect_identical(nrow(chunked$partial), 2L)
  expect_identical(chunked$partial[1, ], first_row)
})

test_that("zero data sets give zero rows of the same columns", {
  result <- simulate_island_model(interface_prior[0, ], "smm", 6, 2, 4, 2, progress = TRUE)
  expect_identical(names(result), c("mutation", "migration", interface_stat_names))
  expect_identical(nrow(result), 0L)
})

test_that("a bad last row is refused before anything is simulated, naming the row", {
  good <- data.frame(mutation = rep(0.5, 10000), migration = 1)
  with_last <- function(mutation = 0.5, migration = 1) {
    prior <- good
    prior[10000, ] <- c(mutation, migration)
    prior
  }
  cases <- list(
    list(with_last(migration = 1e308),
         "row 10000 of 'prior': the migration parameter is too large for the sample of 15 genes"),
    list(with_last(migration = 5e-324),
         "row 10000 of 'prior': the migration parameter is too small for the times to stay finite"),
    list(with_last(migration = 0),
         paste("row 10000 of 'prior': the migration parameter is 0 while several demes are",
               "sampled ('nsampled' = 3)")),
    list(with_last(mutation = -1),
         "row 10000 of 'prior': the mutation parameter must be a finite number of at least 0")
  )
  for (case in cases) {
    for (how in list(list(progress = FALSE), list(progress = TRUE), list(chunks = 7, cl = 2))) {
      set.seed(11)
      seed <- .Random.seed
      err <- tryCatch(do.call(simulate_island_model,
                              c(list(case[[1]], "smm", 10, 3, 5, 5), how)),
                      error = identity)
      expect_identical(conditionMessage(err), case[[2]])
      expect_s3_class(err, "tarnwick_error")
      expect_identical(.Random.seed, seed)  # nothing was drawn, so nothing simulated
    }
  }
})
