# SimulateIslandModel end to end through .C, with R's own generator and real
# files in a temporary working directory.

island_reference_cases <- list(
  "infinite alleles, two sampled demes, two data sets" = list(
    prior = rbind(c(1, 1), c(0.5, 2)), model = 0, npop = 2, nloci = 4,
    nsampled = 2, sample_size = 3),
  "K alleles (K = 10), three sampled demes" = list(
    prior = rbind(c(2, 0.5), c(5, 1)), model = 1, npop = 3, nloci = 3,
    nsampled = 3, sample_size = 4),
  "stepwise, alleles below the root's" = list(
    prior = rbind(c(1.5, 0.2), c(3, 1)), model = 2, npop = 2, nloci = 3,
    nsampled = 2, sample_size = 5),
  "unsampled demes receive migrants" = list(
    prior = rbind(c(1, 0.3)), model = 0, npop = 6, nloci = 3,
    nsampled = 2, sample_size = 3),
  "high migration" = list(
    prior = rbind(c(2, 20)), model = 2, npop = 3, nloci = 3,
    nsampled = 2, sample_size = 4),
  "low migration" = list(
    prior = rbind(c(2, 0.01)), model = 1, npop = 3, nloci = 3,
    nsampled = 3, sample_size = 3),
  "one gene per sampled deme (NaN diversities and F_ST)" = list(
    prior = rbind(c(2, 1)), model = 0, npop = 3, nloci = 3,
    nsampled = 3, sample_size = 1),
  "one sampled deme among several (NaN F_ST)" = list(
    prior = rbind(c(2, 1)), model = 2, npop = 4, nloci = 3,
    nsampled = 1, sample_size = 6),
  "a single deme without migration" = list(
    prior = rbind(c(1, 0)), model = 0, npop = 1, nloci = 3,
    nsampled = 1, sample_size = 6),
  "one gene in the whole sample" = list(
    prior = rbind(c(1, 1)), model = 1, npop = 2, nloci = 2,
    nsampled = 1, sample_size = 1),
  "five data sets, one without mutation" = list(
    prior = rbind(c(0.25, 4), c(0, 1), c(3, 0.5), c(1, 1.5), c(6, 0.1)),
    model = 1, npop = 2, nloci = 2, nsampled = 2, sample_size = 4),
  "Poisson means of ten and more" = list(
    prior = rbind(c(15, 1)), model = 2, npop = 2, nloci = 2,
    nsampled = 2, sample_size = 4)
)

test_that("the island run makes the same draws and the same table as the plain-R simulator", {
  seed <- 20240
  for (name in names(island_reference_cases)) {
    setting <- island_reference_cases[[name]]
    seed <- seed + 1
    native <- do.call(native_run_island, c(setting, list(seed = seed)))
    native_seed(seed)
    expected <- do.call(ref_island_run, setting)
    expect_identical(native$console, "", info = name)
    expect_table_matches(native$table, expected, info = name)
    expect_identical(native$seed, native_random_seed(), info = name)
  }
})

test_that("each good prior line gives one table line, in the order of the prior file", {
  # Without mutation every locus is monomorphic, so those data sets are easy
  # to tell from the others wherever they stand.
  prior <- rbind(c(0, 1), c(5, 1), c(0, 1), c(5, 1), c(5, 1))
  run <- native_run_island(prior, model = 0, npop = 2, nloci = 10, nsampled = 2,
                           sample_size = 4, seed = 7)
  lines <- native_lines(run$table)
  expect_length(lines, 1 + nrow(prior))
  expect_identical(lines[1], ref_table_header)
  fields <- native_table_fields(run$table)
  monomorphic <- vapply(fields, function(f) f[1] == "  1.000000", NA)
  expect_identical(monomorphic, c(TRUE, FALSE, TRUE, FALSE, FALSE))
  expect_match(lines[c(2, 4)],
               "^  1\\.000000\t  1\\.000000\t  0\\.000000\t  0\\.000000\t *-?nan\t")
})

test_that("no data sets and an empty prior file give the header alone", {
  run <- native_run_island("", nsets = 0, model = 0, npop = 2, nloci = 3, nsampled = 2,
                           sample_size = 3, seed = 1)
  expect_identical(run$table, ref_table_header)
  expect_identical(run$console, "")
})

test_that("the same seed gives the same table and the same generator state; another seed does not", {
  setting <- list(prior = rbind(c(2, 1), c(1, 0.5)), model = 2, npop = 3, nloci = 4,
                  nsampled = 2, sample_size = 4)
  first <- do.call(native_run_island, c(setting, list(seed = 99)))
  second <- do.call(native_run_island, c(setting, list(seed = 99)))
  other <- do.call(native_run_island, c(setting, list(seed = 100)))
  expect_identical(first$table, second$table)
  expect_identical(first$seed, second$seed)
  expect_false(identical(first$table, other$table))
})

test_that("demes beyond the sampled ones change the genealogies but add no columns", {
  prior <- rbind(c(2, 1), c(3, 0.5))
  two <- native_run_island(prior, model = 0, npop = 2, nloci = 5, nsampled = 2,
                           sample_size = 4, seed = 3)
  five <- native_run_island(prior, model = 0, npop = 5, nloci = 5, nsampled = 2,
                            sample_size = 4, seed = 3)
  expect_false(identical(two$table, five$table))
  expect_identical(lengths(native_table_fields(five$table)), c(9L, 9L))
  native_seed(3)
  expect_table_matches(five$table, ref_island_run(prior, model = 0, npop = 5, nloci = 5,
                                                  nsampled = 2, sample_size = 4))
})

test_that("an accepted prior file replaces an existing table", {
  old <- "an old table\n1\t2\t3\n"
  run <- native_run_island(rbind(c(1, 1)), model = 0, npop = 2, nloci = 2, nsampled = 2,
                           sample_size = 3, seed = 5, existing_table = old)
  fresh <- native_run_island(rbind(c(1, 1)), model = 0, npop = 2, nloci = 2, nsampled = 2,
                             sample_size = 3, seed = 5)
  expect_identical(run$table, fresh$table)
  expect_false(grepl("an old table", run$table, fixed = TRUE))
})

test_that("the island run still reproduces its regression tables", {
  settings <- source(test_path("fixtures", "regression-settings.R"), local = TRUE)$value
  for (setting in settings$island) {
    expected <- native_read_file(test_path("fixtures", setting$file))
    args <- setting[c("prior", "model", "npop", "nloci", "nsampled", "sample_size", "seed")]
    run <- do.call(native_run_island, args)
    expect_identical(run$table, expected, info = setting$file)
  }
})
