# Every exported function refuses bad arguments with an R error that names
# the argument, before anything is drawn or simulated.

interface_error_message <- function(expr) {
  tryCatch({
    force(expr)
    NA_character_
  }, error = conditionMessage)
}

interface_good_prior <- data.frame(mutation = c(0.5, 1), migration = c(1, 2))

test_that("simulate_island_model names the argument it refuses", {
  p <- interface_good_prior
  cases <- list(
    list(quote(simulate_island_model(p, "xyz", 10, 5, 10, 5)),
         "'model' must be one of \"iam\", \"kam\", \"smm\", \"gsm\" or \"snp\""),
    list(quote(simulate_island_model(p, c("iam", "smm"), 10, 5, 10, 5)),
         "'model' must be one of \"iam\", \"kam\", \"smm\", \"gsm\" or \"snp\""),
    list(quote(simulate_island_model(p, "smm", 0, 1, 10, 5)),
         "'npop' must be a single whole number of at least 1"),
    list(quote(simulate_island_model(p, "smm", 2.5, 1, 10, 5)),
         "'npop' must be a single whole number of at least 1"),
    list(quote(simulate_island_model(p, "smm", "10", 1, 10, 5)),
         "'npop' must be a single whole number of at least 1"),
    list(quote(simulate_island_model(p, "smm", NA, 1, 10, 5)),
         "'npop' must be a single whole number of at least 1"),
    list(quote(simulate_island_model(p, "smm", 1e10, 1, 10, 5)),
         "'npop' must be a single whole number of at least 1"),
    list(quote(simulate_island_model(p, "smm", 10, 11, 10, 5)),
         "'nsampled' must be a single whole number between 1 and 'npop' (10)"),
    list(quote(simulate_island_model(p, "smm", 10, 0, 10, 5)),
         "'nsampled' must be a single whole number between 1 and 'npop' (10)"),
    list(quote(simulate_island_model(p, "smm", 10, 5, 0, 5)),
         "'sample_size' must be a single whole number of at least 1"),
    list(quote(simulate_island_model(p, "smm", 10, 5, c(10, 20), 5)),
         "'sample_size' must be one number, one number per sampled deme (5), or a matrix of 5 sampled demes x 5 loci"),
    list(quote(simulate_island_model(p, "smm", 10, 2, matrix(1, 2, 4), 5)),
         "'sample_size' must be one number, one number per sampled deme (2), or a matrix of 2 sampled demes x 5 loci"),
    list(quote(simulate_island_model(p, "smm", 10, 2, c(3, -1), 5)),
         "'sample_size' must hold whole numbers of at least 0 (0: not typed)"),
    list(quote(simulate_island_model(p, "smm", 10, 2, c(3, 2.5), 5)),
         "'sample_size' must hold whole numbers of at least 0 (0: not typed)"),
    list(quote(simulate_island_model(p, "smm", 10, 2, cbind(c(3, 1), c(0, 0)), 2)),
         "'sample_size' has no gene copy at locus 2"),
    list(quote(simulate_island_model(p, "smm", 10, 5, 10, 5, k_alleles = 1)),
         "'k_alleles' must be a single whole number of at least 2"),
    list(quote(simulate_island_model(p, "smm", 10, 5, 10, 5, branch_length = "rounded")),
         "'branch_length' must be one of \"exact\" or \"truncated\""),
    list(quote(simulate_island_model(p, "smm", 10, 5, 10, 5, genotypes = NA)),
         "'genotypes' must be TRUE or FALSE"),
    list(quote(simulate_island_model(p, "smm", 100000, 100000, 100000, 5)),
         "a sample of 'nsampled' (100000) demes of 'sample_size' (100000) genes is too large to simulate"),
    list(quote(simulate_island_model(p, "smm", 10, 5, 10, 0)),
         "'nloci' must be a single whole number of at least 1"),
    list(quote(simulate_island_model(p, "smm", 10, 5, 10, 5, dir = tempfile())),
         "'dir' must be NULL or the path of an existing directory"),
    list(quote(simulate_island_model(p, "smm", 10, 5, 10, 5, progress = NA)),
         "'progress' must be TRUE or FALSE"),
    list(quote(simulate_island_model(p, "smm", 10, 5, 10, 5, cl = "two")),
         "'cl' must be NULL, a number of local workers, a cluster of package parallel or \"future\""),
    list(quote(simulate_island_model(p, "smm", 10, 5, 10, 5, cl = 0)),
         "'cl' must be NULL, a number of local workers, a cluster of package parallel or \"future\""),
    list(quote(simulate_island_model(p, "smm", 10, 5, 10, 5, chunks = 0)),
         "'chunks' must be a single whole number of at least 1"),
    list(quote(simulate_island_model(p, "smm", 10, 5, 10, 5, chunk = 1)),
         "'chunk' needs 'chunks', the number of chunks of the whole table"),
    list(quote(simulate_island_model(p, "smm", 10, 5, 10, 5, chunks = 4, chunk = 5)),
         "'chunk' must be a single whole number between 1 and 'chunks' (4)"),
    list(quote(simulate_island_model(p, "smm", 10, 5, 10, 5, chunks = 4, chunk = 0)),
         "'chunk' must be a single whole number between 1 and 'chunks' (4)"),
    list(quote(simulate_island_model(p, "smm", 10, 5, 10, 5, chunks = 4, chunk = 1, cl = 2)),
         "'chunk' computes one chunk in this process: 'cl' must be NULL"),
    list(quote(simulate_island_model("prior.txt", "smm", 10, 5, 10, 5)),
         "'prior' must be a data frame with numeric columns 'mutation' and 'migration', a numeric matrix of two columns, or a number of data sets"),
    list(quote(simulate_island_model(data.frame(mu = 1, m = 1), "smm", 10, 5, 10, 5)),
         "'prior' must be a data frame with numeric columns 'mutation' and 'migration', a numeric matrix of two columns, or a number of data sets"),
    list(quote(simulate_island_model(cbind(migration = 1, theta = 2), "smm", 10, 5, 10, 5)),
         paste0("'prior' is a matrix with a column 'migration' but none 'mutation': name both ",
                "columns, or neither (they are then taken as mutation, migration)")),
    list(quote(simulate_island_model(cbind(M = 1, mutation = 2), "smm", 10, 5, 10, 5)),
         paste0("'prior' is a matrix with a column 'mutation' but none 'migration': name both ",
                "columns, or neither (they are then taken as mutation, migration)")),
    list(quote(simulate_island_model(matrix(1, 2, 3), "smm", 10, 5, 10, 5)),
         "'prior' must be a data frame with numeric columns 'mutation' and 'migration', a numeric matrix of two columns, or a number of data sets"),
    list(quote(simulate_island_model(data.frame(mutation = c(1, NA), migration = 1),
                                     "smm", 10, 5, 10, 5)),
         "row 2 of 'prior': the mutation parameter must be a finite number of at least 0"),
    list(quote(simulate_island_model(data.frame(mutation = 1, migration = -1),
                                     "smm", 10, 5, 10, 5)),
         "row 1 of 'prior': the migration parameter must be a finite number of at least 0"),
    list(quote(simulate_island_model(data.frame(mutation = 1, migration = c(1, Inf)),
                                     "smm", 10, 5, 10, 5)),
         "row 2 of 'prior': the migration parameter must be a finite number of at least 0"),
    list(quote(simulate_island_model(data.frame(mutation = 1, migration = c(1, 1, 0)),
                                     "smm", 10, 2, 10, 5)),
         "row 3 of 'prior': the migration parameter is 0 while several demes are sampled ('nsampled' = 2)"),
    list(quote(simulate_island_model(data.frame(mutation = 1, migration = 0.5),
                                     "smm", 1, 1, 10, 5)),
         "row 1 of 'prior': the migration parameter is positive while the island has a single deme ('npop' = 1)"),
    list(quote(simulate_island_model(data.frame(mutation = 1, migration = c(1, 1e307)),
                                     "smm", 10, 5, 10, 5)),
         "row 2 of 'prior': the migration parameter is too large for the sample of 50 genes"),
    list(quote(simulate_island_model(data.frame(mutation = 0, migration = c(1, 1, 5e-324)),
                                     "smm", 10, 5, 10, 5)),
         "row 3 of 'prior': the migration parameter is too small for the times to stay finite"),
    list(quote(simulate_island_model(data.frame(mutation = 0, migration = c(1, 1.02e-307)),
                                     "smm", 10, 5, 10, 5)),
         "row 2 of 'prior': the migration parameter is too small for the times to stay finite"),
    list(quote(simulate_island_model(data.frame(mutation = 1, migration = c(1, 0)),
                                     "smm", 10, 3, cbind(c(4, 0, 2), c(0, 0, 5)), 2)),
         "row 2 of 'prior': the migration parameter is 0 while several demes are sampled (2 typed at one locus)"),
    list(quote(simulate_island_model(data.frame(mutation = 1, migration = c(1, 1e308)),
                                     "smm", 10, 2, cbind(c(4, 6), c(9, 2)), 2)),
         "row 2 of 'prior': the migration parameter is too large for the sample of 11 genes"),
    list(quote(simulate_island_model(p, "smm", 10, 5, 10, 5, mutation = c(0, 1))),
         "arguments in '...' are used only when 'prior' is a number of data sets"),
    list(quote(simulate_island_model(-1, "smm", 10, 5, 10, 5, mutation = c(0, 1),
                                     migration = c(0, 1))),
         "'prior' must be a single whole number of at least 0"),
    list(quote(simulate_island_model(5, "smm", 10, 5, 10, 5, mutation = c(0, 1),
                                     migrate = c(0, 1))),
         paste0("the arguments in '...' must be named 'mutation', 'migration', ",
                "'distribution' or 'gsm_p'")),
    list(quote(simulate_island_model(p, "gsm", 10, 5, 10, 5)),
         paste0("model \"gsm\" needs P: a column 'gsm_p' of 'prior', or a range 'gsm_p' ",
                "when 'prior' is a number of data sets")),
    list(quote(simulate_island_model(transform(p, gsm_p = c(0.2, 1)), "gsm", 10, 5, 10, 5)),
         "row 2 of 'prior': 'gsm_p' must lie in [0, 1)"),
    list(quote(simulate_island_model(transform(p, gsm_p = 0.5), "smm", 10, 5, 10, 5)),
         "'prior' has a column 'gsm_p', a parameter of model \"gsm\" only"),
    list(quote(simulate_island_model(p, "smm", 10, 5, 10, 5, gsm_shape = 2)),
         "'gsm_shape' is a setting of model \"gsm\" only"),
    list(quote(simulate_island_model(transform(p, rate_shape = c(1, 0)), "smm", 10, 5, 10, 5)),
         "row 2 of 'prior': 'rate_shape' must lie in (0, Inf]"),
    list(quote(simulate_island_model(transform(p, rate_shape = 1), "smm", 10, 5, 10, 5,
                                     rate_shape = 2)),
         "'rate_shape' is given both as an argument and as a column of 'prior'"),
    list(quote(simulate_island_model(p, "smm", 10, 5, 10, 5, rate_shape = c(1, 2))),
         paste0("'rate_shape' must be NULL, one number above 0 (Inf: no variation), or, ",
                "when 'prior' is a number of data sets, a range c(low, high) of finite ",
                "numbers with 0 < low <= high")),
    list(quote(simulate_island_model(5, "smm", 10, 5, 10, 5, mutation = c(0, 1),
                                     migration = c(1, 2), rate_shape = c(1, Inf))),
         paste0("'rate_shape' must be NULL, one number above 0 (Inf: no variation), or, ",
                "when 'prior' is a number of data sets, a range c(low, high) of finite ",
                "numbers with 0 < low <= high")),
    list(quote(simulate_island_model(5, "smm", 10, 5, 10, 5, mutation = c(0, 1),
                                     migration = c(1, 2), gsm_p = c(0, 0.5))),
         "'gsm_p' is a parameter of model \"gsm\" only"),
    list(quote(simulate_island_model(5, "gsm", 10, 5, 10, 5, mutation = c(0, 1),
                                     migration = c(1, 2), gsm_p = c(0.5, 1))),
         paste0("'gsm_p' must be a range c(low, high) of finite numbers with ",
                "0 <= low <= high < 1, or a function of the number of values to draw")),
    list(quote(simulate_island_model(5, "smm", 10, 5, 10, 5, mutation = c(0, 1))),
         "when 'prior' is a number of data sets, ranges 'mutation' and 'migration' must be given to draw them"),
    list(quote(simulate_island_model(5, "smm", 10, 5, 10, 5, mutation = c(0, 1),
                                     migration = c(0, 1), distribution = "normal")),
         "'distribution' must be \"uniform\" or \"log-uniform\", or a vector of two of these (for the mutation and the migration parameter)")
  )
  for (case in cases) {
    expect_identical(interface_error_message(eval(case[[1]])), case[[2]],
                     label = deparse(case[[1]], width.cutoff = 500L))
  }
})

test_that("the error is of the package's class and attributed to the user's call", {
  for (attempt in list(quote(simulate_island_model(interface_good_prior, "smm", 0, 1, 10, 5)),
                       quote(island_stats(data.frame(deme = 1, locus = 1, allele = 0.5))),
                       quote(read_stats_table(tempfile())))) {
    err <- tryCatch(eval(attempt), error = identity)
    expect_identical(class(err), c("tarnwick_error", "error", "condition"))
    expect_identical(err$call[[1]], attempt[[1]])
  }
})

test_that("generate.prior names the argument it refuses", {
  file <- tempfile()
  cases <- list(
    list(quote(generate.prior(-1, c(0, 1), c(0, 1), file = file)),
         "'nsets' must be a single whole number of at least 0"),
    list(quote(generate.prior(1.5, c(0, 1), c(0, 1), file = file)),
         "'nsets' must be a single whole number of at least 0"),
    list(quote(generate.prior(5, c(1, 0), c(0, 1), file = file)),
         "'mutation' must be a range c(low, high) of finite numbers with 0 <= low <= high, or a function of the number of values to draw"),
    list(quote(generate.prior(5, c(0, 1), c(-1, 1), file = file)),
         "'migration' must be a range c(low, high) of finite numbers with 0 <= low <= high, or a function of the number of values to draw"),
    list(quote(generate.prior(5, c(0, 1), c(0, Inf), file = file)),
         "'migration' must be a range c(low, high) of finite numbers with 0 <= low <= high, or a function of the number of values to draw"),
    list(quote(generate.prior(5, 1, c(0, 1), file = file)),
         "'mutation' must be a range c(low, high) of finite numbers with 0 <= low <= high, or a function of the number of values to draw"),
    list(quote(generate.prior(5, c(0, 1), c(0, 1), "log-uniform", file = file)),
         "'mutation' must have a positive lower bound for a log-uniform distribution"),
    list(quote(generate.prior(5, c(1, 2), c(0, 1), c("uniform", "log-uniform"), file = file)),
         "'migration' must have a positive lower bound for a log-uniform distribution"),
    list(quote(generate.prior(5, c(1, 2), c(1, 2), "loguniform", file = file)),
         "'distribution' must be \"uniform\" or \"log-uniform\", or a vector of two of these (for the mutation and the migration parameter)"),
    list(quote(generate.prior(5, c(1, 2), c(1, 2), rep("uniform", 3), file = file)),
         "'distribution' must be \"uniform\" or \"log-uniform\", or a vector of two of these (for the mutation and the migration parameter)"),
    list(quote(generate.prior(5, function(n) runif(n - 1), c(1, 2), file = file)),
         "the function given as 'mutation' must return 5 finite numbers of at least 0"),
    list(quote(generate.prior(5, c(1, 2), function(n) -runif(n), file = file)),
         "the function given as 'migration' must return 5 finite numbers of at least 0"),
    list(quote(generate.prior(5, c(1, 2), c(1, 2), file = file.path(tempfile(), "x"))),
         "'file' must be NULL or the path of a file in an existing directory"),
    list(quote(generate.prior(5, c(1, 2), c(1, 2), file = NA_character_)),
         "'file' must be NULL or the path of a file in an existing directory")
  )
  for (case in cases) {
    expect_identical(interface_error_message(eval(case[[1]])), case[[2]],
                     label = deparse(case[[1]], width.cutoff = 500L))
  }
  expect_false(file.exists(file))
})

test_that("simulate_coalescent_tree names the argument it refuses", {
  cases <- list(
    list(quote(simulate_coalescent_tree(0, 100, 0.1, 0.1, 1, 5, 2)),
         "'npop' must be a single whole number of at least 1"),
    list(quote(simulate_coalescent_tree(5, 0, 0.1, 0.1, 1, 5, 2)),
         "'deme_size' must be a single whole number of at least 1"),
    list(quote(simulate_coalescent_tree(5, 10.5, 0.1, 0.1, 1, 5, 2)),
         "'deme_size' must be a single whole number of at least 1"),
    list(quote(simulate_coalescent_tree(5, 100, -0.1, 0.1, 1, 5, 2)),
         "'migration' must be a single finite number of at least 0"),
    list(quote(simulate_coalescent_tree(5, 100, NaN, 0.1, 1, 5, 2)),
         "'migration' must be a single finite number of at least 0"),
    list(quote(simulate_coalescent_tree(5, 100, 0.1, Inf, 1, 5, 2)),
         "'mutation' must be a single finite number of at least 0"),
    list(quote(simulate_coalescent_tree(5, 100, 0.1, 0.1, 6, 5, 2)),
         "'nsampled' must be a single whole number between 1 and 'npop' (5)"),
    list(quote(simulate_coalescent_tree(5, 100, 0.1, 0.1, 1, 0, 2)),
         "'sample_size' must be a single whole number of at least 1"),
    list(quote(simulate_coalescent_tree(5, 100, 0.1, 0.1, 1, 5, -1)),
         "'nrep' must be a single whole number of at least 0"),
    list(quote(simulate_coalescent_tree(5, 100, 0, 0.1, 2, 5, 2)),
         "'migration' is 0 while several demes are sampled ('nsampled' = 2)"),
    list(quote(simulate_coalescent_tree(1, 100, 0.1, 0.1, 1, 5, 2)),
         "'migration' is positive while the island has a single deme ('npop' = 1)"),
    list(quote(simulate_coalescent_tree(5, 100, 1e308, 0.1, 2, 5, 2)),
         "'migration' is too large for the sample of 10 genes"),
    list(quote(simulate_coalescent_tree(5, 100, 5e-324, 0, 2, 5, 2)),
         "'migration' is too small for the times to stay finite"),
    list(quote(simulate_coalescent_tree(5, 100, 0.1, 0.1, 1, 5, 2, dir = 3)),
         "'dir' must be NULL or the path of an existing directory")
  )
  for (case in cases) {
    expect_identical(interface_error_message(eval(case[[1]])), case[[2]],
                     label = deparse(case[[1]], width.cutoff = 500L))
  }
})

test_that("read_stats_table refuses what is not a statistics table", {
  not_a_table <- tempfile()
  writeLines(c("mutation migration", "1 2"), not_a_table)
  short_line <- tempfile()
  writeLines(c(readLines(test_path("fixtures", "interface", "sim_stats.out"))[1:2],
               "  1.000000\t  2.000000"), short_line)
  garbled <- tempfile()
  writeLines(c(readLines(test_path("fixtures", "interface", "sim_stats.out"))[1],
               paste(rep("  1.000000", 8), collapse = "\t"),
               paste(c(rep("  1.000000", 8), "one"), collapse = "\t")), garbled)
  cases <- list(
    list(quote(read_stats_table(tempfile())), "'file' must be the path of an existing file"),
    list(quote(read_stats_table(tempdir())), "'file' must be the path of an existing file"),
    list(quote(read_stats_table(c("a", "b"))), "'file' must be the path of an existing file"),
    list(quote(read_stats_table(not_a_table)),
         sprintf("'file' (%s) does not start with the header of a statistics table",
                 not_a_table)),
    list(quote(read_stats_table(short_line)),
         sprintf("line 3 of %s holds 2 fields instead of 9", short_line)),
    list(quote(read_stats_table(garbled)),
         sprintf("line 2 of %s holds 8 fields instead of 9", garbled))
  )
  for (case in cases) {
    expect_identical(interface_error_message(eval(case[[1]])), case[[2]],
                     label = deparse(case[[1]], width.cutoff = 500L))
  }
  writeLines(c(readLines(test_path("fixtures", "interface", "sim_stats.out"))[1],
               paste(c(rep("  1.000000", 8), "one"), collapse = "\t")), garbled)
  expect_identical(interface_error_message(read_stats_table(garbled)),
                   sprintf("line 2 of %s holds a value that is not a number: \"one\"", garbled))
})

test_that("a refused call draws nothing from R's generator", {
  set.seed(3)
  before <- .Random.seed
  interface_error_message(simulate_island_model(10, "smm", 10, 11, 10, 5,
                                                mutation = c(0, 1), migration = c(0, 1)))
  interface_error_message(generate.prior(10, c(0, 1), c(-1, 1), file = tempfile()))
  expect_identical(.Random.seed, before)
})
