# Regenerates the regression tables in tests/testthat/fixtures/ from the
# settings in tests/testthat/fixtures/regression-settings.R (seed, prior and
# arguments of each table).
#
# Each table is written by the installed package and is frozen only after it
# has been checked against the plain-R simulator of tests/testthat/
# helper-reference.R, which makes the same draws from the same seed: a table
# that differs from the simulator's, or that holds a NaN, stops the script and
# nothing is written. Regenerating the tables is therefore only needed after a
# deliberate change of the order of random draws or of the arithmetic, and
# such a change belongs in NEWS.md.
#
# Run from the repository root against the installed package:
#   R_LIBS=build/rlib Rscript scripts/make-fixtures.R
suppressPackageStartupMessages({
  library(testthat)
  library(Tarnwick)
})

test_dir <- file.path("tests", "testthat")
fixture_dir <- file.path(test_dir, "fixtures")
source(file.path(test_dir, "helper-reference.R"))
source(file.path(test_dir, "helper-native.R"))
settings <- source(file.path(fixture_dir, "regression-settings.R"), local = TRUE)$value

check_no_nan <- function(text, file) {
  if (grepl("nan", text, fixed = TRUE)) stop(file, ": the table holds a NaN", call. = FALSE)
}

tables <- list()
for (setting in settings$island) {
  args <- setting[c("prior", "model", "npop", "nloci", "nsampled", "sample_size")]
  run <- do.call(native_run_island, c(args, list(seed = setting$seed)))
  native_seed(setting$seed)
  expected <- do.call(ref_island_run, args)
  expect_table_matches(run$table, expected, info = setting$file)
  expect_identical(run$seed, native_random_seed(), info = setting$file)
  check_no_nan(run$table, setting$file)
  tables[[setting$file]] <- run$table
}
for (setting in settings$tree) {
  args <- setting[c("npop", "deme_size", "mig_rate", "mut_rate", "nsampled",
                    "sample_size", "nrep")]
  run <- do.call(native_run_tree, c(args, list(seed = setting$seed)))
  native_seed(setting$seed)
  expected <- paste(do.call(ref_tree_run, args), collapse = "")
  expect_identical(run$output, expected, info = setting$file)
  expect_identical(run$seed, native_random_seed(), info = setting$file)
  tables[[setting$file]] <- run$output
}

# Everything agreed: only now is anything written.
for (file in names(tables)) {
  native_write_file(file.path(fixture_dir, file), tables[[file]])
  cat(sprintf("%-40s %d lines, checked against the plain-R simulator\n", file,
              length(native_lines(tables[[file]]))))
}
