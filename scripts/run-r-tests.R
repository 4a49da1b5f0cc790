# Runs the testthat suite against the installed package and ends with one
# summary line, "testthat: N passed, N failed".
library(testthat)
results <- as.data.frame(test_dir("tests/testthat", package = "Tarnwick",
                                  load_package = "installed",
                                  reporter = ProgressReporter$new(show_praise = FALSE),
                                  stop_on_failure = FALSE))
passed <- sum(results$passed)
failed <- sum(results$failed) + sum(results$error)
skipped <- sum(results$skipped)
cat(sprintf("testthat: %d passed, %d failed, %d skipped\n", passed, failed, skipped))
if (failed > 0) quit(status = 1)
