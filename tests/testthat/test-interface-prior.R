# generate.prior draws from R's generator in a fixed order and writes values
# that read back exactly.

test_that("generate.prior draws all mutation values, then all migration values", {
  set.seed(42)
  prior <- generate.prior(6, c(0.1, 2), c(0, 5), file = tempfile())
  set.seed(42)
  mutation <- runif(6, 0.1, 2)
  migration <- runif(6, 0, 5)
  expect_identical(prior, data.frame(mutation = mutation, migration = migration))

  set.seed(42)
  prior <- generate.prior(4, c(0.01, 1), c(0.1, 10), distribution = "log-uniform",
                          file = tempfile())
  set.seed(42)
  mutation <- exp(runif(4, log(0.01), log(1)))
  migration <- exp(runif(4, log(0.1), log(10)))
  expect_identical(prior, data.frame(mutation = mutation, migration = migration))
})

test_that("the distribution may differ per parameter and a function may replace a range", {
  set.seed(5)
  prior <- generate.prior(3, c(1, 2), c(0.1, 10), distribution = c("uniform", "log-uniform"),
                          file = tempfile())
  set.seed(5)
  mutation <- runif(3, 1, 2)
  expect_identical(prior$mutation, mutation)
  expect_identical(prior$migration, exp(runif(3, log(0.1), log(10))))

  set.seed(5)
  prior <- generate.prior(3, function(n) rexp(n), c(0, 1), file = tempfile())
  set.seed(5)
  mutation <- rexp(3)
  expect_identical(prior, data.frame(mutation = mutation, migration = runif(3)))
})

test_that("the same seed writes the same file, and the file reads back exactly", {
  first <- tempfile()
  second <- tempfile()
  set.seed(9)
  prior <- generate.prior(50, c(1e-4, 3), c(1e-3, 40), "log-uniform", file = first)
  set.seed(9)
  generate.prior(50, c(1e-4, 3), c(1e-3, 40), "log-uniform", file = second)
  expect_identical(readBin(first, "raw", 1e5), readBin(second, "raw", 1e5))
  back <- read.table(first, col.names = c("mutation", "migration"))
  expect_identical(back, prior)
  expect_length(readLines(first), 50L)
})

test_that("generate.prior writes no file unless one is named", {
  in_private_directory(function() {
    set.seed(1)
    prior <- expect_visible(generate.prior(2, c(0, 1), c(0, 1)))
    expect_identical(nrow(prior), 2L)
    expect_identical(list.files(all.files = TRUE, no.. = TRUE), character())

    set.seed(1)
    expect_identical(expect_invisible(generate.prior(2, c(0, 1), c(0, 1), file = "mine.in")),
                     prior)
    expect_identical(readLines("mine.in"),
                     sprintf("%.17g %.17g", prior$mutation, prior$migration))
  })
})

test_that("zero data sets give an empty file and an empty data frame", {
  file <- tempfile()
  prior <- generate.prior(0, c(0, 1), c(0, 1), file = file)
  expect_identical(file.size(file), 0)
  expect_identical(names(prior), c("mutation", "migration"))
  expect_identical(nrow(prior), 0L)
})
