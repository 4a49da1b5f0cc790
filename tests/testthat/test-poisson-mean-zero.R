# Most branches are shorter than one time unit, so under the truncated rule
# their Poisson mean is 0. R answers such a call with 0 without touching its
# generator, and the native code leaves those calls out. The plain-R
# simulator makes every call; from the same seed both must leave the
# generator in the same state, in both .C routines and in the engine.

# Runs `expr` with the plain-R simulator's rpois counting its calls of mean 0.
with_counted_poisson_calls <- function(expr) {
  helpers <- environment(ref_place_mutations)
  counts <- new.env()
  counts$zero <- 0L
  counts$all <- 0L
  assign("rpois", function(n, lambda) {
    counts$all <- counts$all + 1L
    if (identical(lambda, 0) || identical(lambda, -0)) counts$zero <- counts$zero + 1L
    stats::rpois(n, lambda)
  }, envir = helpers)
  on.exit(rm("rpois", envir = helpers), add = TRUE)
  value <- force(expr)
  list(value = value, zero = counts$zero, all = counts$all)
}

test_that("calls of mean 0 left out leave .Random.seed where every call would", {
  island_cases <- list(
    list(prior = rbind(c(0.4, 1), c(2, 0.3), c(0, 2)), model = 2, npop = 4, nloci = 6,
         nsampled = 3, sample_size = 5),
    list(prior = rbind(c(1, 5)), model = 0, npop = 2, nloci = 8, nsampled = 2,
         sample_size = 8)
  )
  for (i in seq_along(island_cases)) {
    setting <- island_cases[[i]]
    native <- do.call(native_run_island, c(setting, list(seed = 900 + i)))
    native_seed(900 + i)
    reference <- with_counted_poisson_calls(do.call(ref_island_run, setting))
    expect_gt(reference$zero, reference$all / 2)
    expect_table_matches(native$table, reference$value, info = i)
    expect_identical(native$seed, native_random_seed(), info = i)

    dir <- tempfile("mean-zero-")
    dir.create(dir)
    native_seed(900 + i)
    prior <- data.frame(mutation = setting$prior[, 1], migration = setting$prior[, 2])
    simulate_island_model(prior, c("iam", "kam", "smm")[setting$model + 1], setting$npop,
                          setting$nsampled, setting$sample_size, setting$nloci, dir = dir,
                          branch_length = "truncated")
    expect_identical(native_random_seed(), native$seed, info = i)
    unlink(dir, recursive = TRUE)
  }

  native <- native_run_tree(4, 2, 0.5, 0.7, 3, 4, nrep = 30, seed = 77)
  native_seed(77)
  reference <- with_counted_poisson_calls(ref_tree_run(4, 2, 0.5, 0.7, 3, 4, 30))
  expect_gt(reference$zero, reference$all / 4)
  expect_identical(native$output, paste(reference$value, collapse = ""))
  expect_identical(native$seed, native_random_seed())
})
