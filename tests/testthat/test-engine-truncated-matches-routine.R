# The table engine under the truncated branch-length rule, with equal sample
# sizes and K = 10, against SimulateIslandModel: for the same random state the
# same table file byte for byte and the same random state afterwards.

engine_model_codes <- c(iam = 0L, kam = 1L, smm = 2L)

engine_random_setting <- function() {
  npop <- sample(c(1L, 2L, 3L, 5L, 9L), 1L)
  nsampled <- sample.int(npop, 1L)
  sample_size <- sample(c(1L, 2L, 3L, 5L, 8L), 1L)
  nsets <- sample(0:3, 1L)
  mutation <- sample(c(0, 0.3, 1, 2.5, 7), nsets, replace = TRUE)
  migration <- if (npop == 1L) {
    rep(0, nsets)
  } else {
    choices <- c(0.05, 0.5, 1, 4, 30)
    if (nsampled == 1L) choices <- c(choices, 0)
    sample(choices, nsets, replace = TRUE)
  }
  list(model = sample(c("iam", "kam", "smm"), 1L), npop = npop, nsampled = nsampled,
       sample_size = sample_size, nloci = sample(1:4, 1L),
       prior = data.frame(mutation = mutation, migration = migration))
}

# One expectation for the whole batch, naming the settings that differ, keeps
# the few hundred runs to a few seconds.
test_that("the truncated rule draws as the .C run and writes its table byte for byte", {
  native_seed(7001)
  settings <- replicate(250, engine_random_setting(), simplify = FALSE)
  differing <- character(0)
  for (i in seq_along(settings)) {
    s <- settings[[i]]
    native <- native_run_island(s$prior, engine_model_codes[[s$model]], s$npop, s$nloci,
                                s$nsampled, s$sample_size, seed = 7000 + i)
    dir <- tempfile("engine-")
    dir.create(dir)
    native_seed(7000 + i)
    engine <- simulate_island_model(s$prior, s$model, s$npop, s$nsampled, s$sample_size,
                                    s$nloci, dir = dir, branch_length = "truncated")
    same <- identical(native$console, "") &&
      identical(native_read_file(file.path(dir, "sim_stats.out")), native$table) &&
      identical(native_random_seed(), native$seed) &&
      identical(nrow(engine), nrow(s$prior))
    if (!same) differing <- c(differing, paste(deparse(s), collapse = ""))
    unlink(dir, recursive = TRUE)
  }
  expect_identical(differing, character(0))
  # The batch covers what it should.
  models <- vapply(settings, `[[`, "", "model")
  expect_setequal(unique(models), c("iam", "kam", "smm"))
  expect_true(any(vapply(settings, function(s) s$nsampled < s$npop && nrow(s$prior) > 0, NA)))
  expect_true(any(vapply(settings, function(s) s$sample_size == 1L && nrow(s$prior) > 0, NA)))
})
