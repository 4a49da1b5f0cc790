# SimulateCoalescentTree end to end through .C: "tmp.dat" written in a
# temporary working directory with R's own generator.

tree_reference_cases <- list(
  "two sampled demes" = list(npop = 2, deme_size = 5, mig_rate = 0.5, mut_rate = 0.2,
                             nsampled = 2, sample_size = 3, nrep = 5),
  "unsampled demes receive migrants" = list(npop = 5, deme_size = 3, mig_rate = 0.4,
                                            mut_rate = 0.3, nsampled = 2,
                                            sample_size = 3, nrep = 4),
  "high migration" = list(npop = 3, deme_size = 4, mig_rate = 10, mut_rate = 0.2,
                          nsampled = 3, sample_size = 3, nrep = 3),
  "low migration" = list(npop = 3, deme_size = 4, mig_rate = 0.01, mut_rate = 0.1,
                         nsampled = 2, sample_size = 4, nrep = 3),
  "large demes" = list(npop = 2, deme_size = 200, mig_rate = 0.05, mut_rate = 0.01,
                       nsampled = 2, sample_size = 4, nrep = 3),
  "a single deme without migration" = list(npop = 1, deme_size = 7, mig_rate = 0,
                                           mut_rate = 0.3, nsampled = 1,
                                           sample_size = 6, nrep = 4),
  "one sampled deme among several" = list(npop = 4, deme_size = 2, mig_rate = 1,
                                          mut_rate = 0.5, nsampled = 1,
                                          sample_size = 5, nrep = 4),
  "one gene per sampled deme" = list(npop = 3, deme_size = 5, mig_rate = 0.5,
                                     mut_rate = 0.2, nsampled = 3, sample_size = 1,
                                     nrep = 4),
  "Poisson means of ten and more" = list(npop = 2, deme_size = 20, mig_rate = 0.1,
                                         mut_rate = 3, nsampled = 2, sample_size = 3,
                                         nrep = 3)
)

tree_fields <- function(text) {
  lapply(native_lines(text), function(line) {
    strsplit(sub("\t\n$", "", line), "\t", fixed = TRUE)[[1]]
  })
}

test_that("the tree run makes the same draws and the same file as the plain-R simulator", {
  seed <- 5150
  for (name in names(tree_reference_cases)) {
    setting <- tree_reference_cases[[name]]
    seed <- seed + 1
    native <- do.call(native_run_tree, c(setting, list(seed = seed)))
    native_seed(seed)
    expected <- paste(do.call(ref_tree_run, setting), collapse = "")
    expect_identical(native$console, "", info = name)
    expect_identical(native$output, expected, info = name)
    expect_identical(native$seed, native_random_seed(), info = name)
  }
})

test_that("no replicates leave an empty file, also in place of an older one", {
  run <- native_run_tree(2, 5, 0.5, 0.2, 2, 3, nrep = 0, seed = 1,
                         existing_output = "       3\t       3\t\n")
  expect_identical(run$output, "")
  expect_identical(run$console, "")
})

test_that("without mutation every field is the sample size", {
  run <- native_run_tree(3, 5, 0.5, 0, nsampled = 2, sample_size = 3, nrep = 4, seed = 2)
  expect_identical(run$output, strrep("       3\t       3\t\n", 4))
})

test_that("a one-gene sample gives lines of a single 1 and draws nothing", {
  native_seed(8)
  before <- native_random_seed()
  run <- native_run_tree(1, 5, 0, 0.5, nsampled = 1, sample_size = 1, nrep = 3)
  expect_identical(run$output, strrep("       1\t\n", 3))
  expect_identical(run$seed, before)
})

test_that("every field counts state-0 genes of its deme: between 0 and the sample size", {
  run <- native_run_tree(4, 3, 0.3, 0.5, nsampled = 3, sample_size = 4, nrep = 40,
                         seed = 11)
  lines <- native_lines(run$output)
  expect_length(lines, 40)
  expect_true(all(grepl("^( {7}[0-4]\t){3}\n$", lines)))
  counts <- as.integer(unlist(tree_fields(run$output)))
  # With this much mutation both states turn up.
  expect_true(any(counts < 4))
  expect_true(any(counts > 0))
})

test_that("a second call overwrites the file of the first", {
  in_private_directory(function() {
    call <- function(nrep) {
      .C("SimulateCoalescentTree", 3L, 5L, 0.5, 0.2, 2L, 3L, as.integer(nrep),
         PACKAGE = "Tarnwick")
      native_read_file("tmp.dat")
    }
    native_seed(4)
    call(6)
    native_seed(4)
    second <- call(2)
    expect_length(native_lines(second), 2)
    native_seed(4)
    expect_identical(second, paste(ref_tree_run(3, 5, 0.5, 0.2, 2, 3, 2), collapse = ""))
  })
})

test_that("the same seed gives the same file and the same generator state; another seed does not", {
  setting <- list(npop = 3, deme_size = 4, mig_rate = 0.5, mut_rate = 0.3, nsampled = 2,
                  sample_size = 5, nrep = 8)
  first <- do.call(native_run_tree, c(setting, list(seed = 21)))
  second <- do.call(native_run_tree, c(setting, list(seed = 21)))
  other <- do.call(native_run_tree, c(setting, list(seed = 22)))
  expect_identical(first$output, second$output)
  expect_identical(first$seed, second$seed)
  expect_false(identical(first$output, other$output))
})

test_that("the tree run still reproduces its regression file", {
  settings <- source(test_path("fixtures", "regression-settings.R"), local = TRUE)$value
  for (setting in settings$tree) {
    expected <- native_read_file(test_path("fixtures", setting$file))
    args <- setting[c("npop", "deme_size", "mig_rate", "mut_rate", "nsampled",
                      "sample_size", "nrep", "seed")]
    run <- do.call(native_run_tree, args)
    expect_identical(run$output, expected, info = setting$file)
  }
})
