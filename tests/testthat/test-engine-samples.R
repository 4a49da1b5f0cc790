# Samples as real data have them: sizes that differ per deme and per locus,
# and demes not typed at some loci. The statistics of a simulated row are
# island_stats() of the genotypes the same call returns.

samples_sizes <- cbind(c(5, 0, 3, 1), c(2, 2, 0, 0), c(0, 0, 0, 6), c(4, 1, 7, 2),
                       c(1, 1, 1, 1))

test_that("the statistics of a row are island_stats() of its genotypes, gaps included", {
  prior <- data.frame(mutation = c(0.5, 2, 6, 1), migration = c(0.3, 1, 4, 20))
  for (model in c("iam", "kam", "smm")) {
    for (rule in c("exact", "truncated")) {
      native_seed(601)
      result <- simulate_island_model(prior, model, npop = 7, nsampled = 4,
                                      sample_size = samples_sizes, nloci = 5,
                                      branch_length = rule, k_alleles = 4, genotypes = TRUE)
      genotypes <- attr(result, "genotypes")
      expect_identical(names(genotypes), c("set", "deme", "locus", "allele"))
      expect_identical(nrow(genotypes), nrow(prior) * as.integer(sum(samples_sizes)))
      for (i in seq_len(nrow(prior))) {
        observed <- suppressWarnings(island_stats(genotypes[genotypes$set == i, ]))
        expect_identical(unlist(result[i, -(1:2)]), unlist(observed),
                         label = sprintf("%s, %s rule, row %d", model, rule, i))
      }
    }
  }
})

test_that("genotypes follow the sample-size matrix deme by deme and locus by locus", {
  native_seed(602)
  result <- simulate_island_model(data.frame(mutation = 1, migration = 1), "smm", 7, 4,
                                  samples_sizes, 5, genotypes = TRUE)
  genotypes <- attr(result, "genotypes")
  counts <- table(factor(genotypes$deme, 1:4), factor(genotypes$locus, 1:5))
  expect_identical(matrix(as.integer(counts), 4), matrix(as.integer(samples_sizes), 4))
  expect_false(is.null(genotypes$allele))
  expect_null(attr(simulate_island_model(data.frame(mutation = 1, migration = 1), "smm", 7, 4,
                                         samples_sizes, 5), "genotypes"))
})

test_that("one size per sampled deme is that size at every locus", {
  prior <- data.frame(mutation = c(1, 3), migration = c(0.5, 2))
  native_seed(603)
  by_deme <- simulate_island_model(prior, "iam", 6, 3, c(4, 1, 6), 3)
  native_seed(603)
  as_matrix <- simulate_island_model(prior, "iam", 6, 3, matrix(c(4, 1, 6), 3, 3), 3)
  expect_identical(by_deme, as_matrix)
  # nsampled and nloci follow from the sizes when they are not given.
  native_seed(603)
  expect_identical(simulate_island_model(prior, "iam", 6, sample_size = matrix(c(4, 1, 6), 3, 3)),
                   as_matrix)
})

test_that("genotypes of chunked runs are numbered by the row of the prior", {
  prior <- data.frame(mutation = c(1, 2, 3, 4, 5), migration = 1)
  native_seed(604)
  whole <- simulate_island_model(prior, "kam", 5, 2, c(3, 2), 2, genotypes = TRUE)
  native_seed(604)
  chunked <- simulate_island_model(prior, "kam", 5, 2, c(3, 2), 2, genotypes = TRUE, chunks = 3)
  expect_identical(chunked, whole)
  expect_identical(unique(attr(whole, "genotypes")$set), 1:5)
})

test_that("the exact rule leaves the same files in dir as a table of its own rows", {
  dir <- tempfile()
  dir.create(dir)
  native_seed(605)
  result <- simulate_island_model(data.frame(mutation = c(1, 2), migration = c(1, 3)), "smm",
                                  5, 3, samples_sizes[1:3, 1:2], 2, dir = dir)
  lines <- readLines(file.path(dir, "sim_stats.out"))
  expect_identical(lines[-1], vapply(seq_len(nrow(result)), function(i) {
    paste(sprintf("%10.6f", unlist(result[i, -(1:2)])), collapse = "\t")
  }, ""))
  expect_identical(read_stats_table(file.path(dir, "sim_stats.out"))$tot_het,
                   as.numeric(sprintf("%.6f", result$tot_het)))
})
