# read_stats_table reads C's "%10.6f" fields, its spellings of NaN and the
# infinities included, into the nine statistics.

test_that("read_stats_table reads values, signs, wide fields and C's non-finite spellings", {
  table <- read_stats_table(test_path("fixtures", "interface", "sim_stats.out"))
  expect_identical(names(table), c("tot_nb_all", "avg_nb_all", "tot_het", "avg_het", "F_ST",
                                   "tot_var_sze", "avg_var_sze", "tot_Shannon",
                                   "avg_Shannon"))
  expect_identical(nrow(table), 4L)
  expect_true(all(vapply(table, is.double, logical(1))))
  expect_identical(table$tot_nb_all, c(1.666667, 2, 1, 3))
  expect_identical(table$F_ST[1:2], c(0.8, -0.071429))
  expect_identical(table$tot_var_sze[2], 1234.56789)
  expect_true(is.nan(table$avg_het[3]))   # "-nan"
  expect_true(is.nan(table$F_ST[3]))
  expect_true(is.nan(table$avg_var_sze[3]))  # "nan"
  expect_identical(table$F_ST[4], Inf)
  expect_identical(table$avg_Shannon[4], -Inf)
  expect_false(anyNA(table[-3, ]))
})

test_that("a table with only its header reads as zero rows of the nine statistics", {
  file <- tempfile()
  writeLines(readLines(test_path("fixtures", "interface", "sim_stats.out"))[1], file)
  table <- read_stats_table(file)
  expect_identical(dim(table), c(0L, 9L))
  expect_identical(names(table)[5], "F_ST")
})

test_that("read_stats_table reads a table that the island run wrote", {
  dir <- tempfile()
  dir.create(dir)
  set.seed(11)
  result <- simulate_island_model(3, "iam", 6, 2, 1, 2, dir = dir,
                                  mutation = c(0.5, 1), migration = c(1, 2))
  six_decimals <- as.data.frame(lapply(result[-(1:2)], function(x) as.numeric(sprintf("%.6f", x))))
  expect_identical(read_stats_table(file.path(dir, "sim_stats.out")), six_decimals)
})
