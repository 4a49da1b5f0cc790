# simulate_coalescent_tree returns the binary-marker table as an integer
# matrix, one row per replicate and one column per sampled deme.

test_that("the result is an integer matrix of replicates by sampled demes", {
  set.seed(12)
  counts <- simulate_coalescent_tree(npop = 6, deme_size = 50, migration = 0.05,
                                     mutation = 0.01, nsampled = 3, sample_size = 8,
                                     nrep = 7)
  expect_true(is.matrix(counts))
  expect_type(counts, "integer")
  expect_identical(dim(counts), c(7L, 3L))
  expect_identical(colnames(counts), c("deme1", "deme2", "deme3"))
  expect_true(all(counts >= 0L & counts <= 8L))
})

test_that("without mutation every sampled gene keeps the ancestral state", {
  set.seed(13)
  counts <- simulate_coalescent_tree(4, 10, 0.5, 0, 2, 3, 4)
  expect_identical(counts, matrix(3L, 4, 2, dimnames = list(NULL, c("deme1", "deme2"))))
})

test_that("the same seed gives the same matrix and dir receives tmp.dat", {
  dir <- tempfile()
  dir.create(dir)
  set.seed(14)
  first <- simulate_coalescent_tree(5, 20, 0.2, 0.05, 2, 6, 30, dir = dir)
  set.seed(14)
  second <- simulate_coalescent_tree(5, 20, 0.2, 0.05, 2, 6, 30)
  expect_identical(first, second)
  lines <- readLines(file.path(dir, "tmp.dat"))
  expect_length(lines, 30L)
  expect_identical(lines[1], sprintf("%8d\t%8d\t", first[1, 1], first[1, 2]))
})

test_that("zero replicates give a matrix without rows; the working directory is untouched", {
  in_private_directory(function() {
    counts <- simulate_coalescent_tree(3, 10, 0.1, 0.1, 3, 2, 0)
    expect_identical(dim(counts), c(0L, 3L))
    expect_type(counts, "integer")
    expect_identical(list.files(all.files = TRUE, no.. = TRUE), character())
  })
})

test_that("every row is the line of its replicate in the routine's tmp.dat, in order", {
  # The routine itself, run from the same seed, is the reference: its lines
  # parsed here field by field.
  native <- native_run_tree(5, 20, 0.2, 0.05, 3, 6, 40, seed = 15)
  native_seed(15)
  counts <- simulate_coalescent_tree(5, 20, 0.2, 0.05, 3, 6, 40)
  expect_identical(.Random.seed, native$seed)
  lines <- native_lines(native$output)
  expect_length(lines, 40L)
  expected <- t(vapply(lines, function(line) {
    as.integer(trimws(strsplit(sub("\t\n$", "", line), "\t", fixed = TRUE)[[1L]]))
  }, integer(3), USE.NAMES = FALSE))
  expect_identical(counts, `dimnames<-`(expected, list(NULL, c("deme1", "deme2", "deme3"))))
  # Rows and columns that differ, so that their order is what is checked.
  expect_gt(nrow(unique(counts)), 10L)
  expect_false(identical(counts[, 1], counts[, 2]))
})
