# What a call may cost is settled before it starts: its memory against what
# the process may still take, the expected work of one genealogy against the
# bound of option "tarnwick.max_events", the options it reads, and the
# arguments it cannot do without. A refused call draws nothing.

limits_error <- function(expr) {
  tryCatch({
    force(expr)
    NULL
  }, error = identity)
}

# Runs `lines` of R in a child whose address space is capped at `kilobytes`,
# so that the limit is the cap whatever the machine has; returns what the
# child saved as `outcome`.
limits_capped_child <- function(lines, kilobytes = 3000000) {
  dir <- tempfile("limits-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  script <- file.path(dir, "call.R")
  result <- file.path(dir, "outcome.rds")
  writeLines(c(
    sprintf("library(Tarnwick, lib.loc = %s)", deparse(dirname(find.package("Tarnwick")))),
    "set.seed(1)",
    "before <- .Random.seed",
    "started <- Sys.time()",
    "e <- tryCatch({", lines, "}, error = identity)",
    "outcome <- list(class = class(e), message = conditionMessage(e), needed = e$needed,",
    "                limit = e$limit, seconds = as.numeric(Sys.time() - started, units = 'secs'),",
    "                seed_kept = identical(.Random.seed, before))",
    sprintf("saveRDS(outcome, %s)", deparse(result))
  ), script)
  status <- system2("bash", c("-c", shQuote(paste(
    sprintf("ulimit -v %d;", kilobytes), shQuote(file.path(R.home("bin"), "Rscript")),
    "--vanilla", shQuote(script)))), stdout = FALSE, stderr = FALSE)
  list(status = status, outcome = if (file.exists(result)) readRDS(result))
}

test_that("a call whose R-side memory exceeds what the process may take is refused up front", {
  skip_on_os("windows")
  skip_if(!nzchar(Sys.which("bash")), "no bash to limit the address space")
  cases <- list(
    # A sample matrix of 2 demes x 2^31 - 1 loci (32 GB of counts).
    list("simulate_island_model(1, 'smm', 4, 2, 4, 2^31 - 1, mutation = c(0.1, 1), migration = c(0.5, 2))",
         "^a sample of 2 demes x 2147483647 loci needs about [0-9.]+ GB of memory, more than the [0-9.]+ [GM]B this process can still take$"),
    # A billion sampled demes: not even one column of them is built.
    list("simulate_island_model(1, 'smm', 1e9, sample_size = 1, nloci = 2^31 - 1, mutation = c(0.5, 2), migration = c(0.5, 1))",
         "^a sample of 1000000000 demes x 2147483647 loci needs about [0-9.]+ EB of memory"),
    # A billion data sets: the prior and the table.
    list("simulate_island_model(1e9, 'smm', 4, 2, 4, 2, mutation = c(0.1, 1), migration = c(0.5, 2))",
         "^a prior of 1000000000 data sets needs about [0-9.]+ GB of memory"),
    list("simulate_island_model(data.frame(mutation = rep(1, 2e7), migration = 1), 'smm', 4, 2, 4, 2, genotypes = TRUE)",
         "^a table of 20000000 data sets needs about [0-9.]+ GB of memory"),
    # A demographic model's table of 2^26 data sets.
    list(paste("simulate_demography(2^26, demography(sizes = c(A = 0.5, B = 1),",
               "migration = island_migration('M'), events = merge_demes('t', 'B', 'A')), 'gsm',",
               "sample_size = c(A = 3, B = 2), nloci = 5, progress = FALSE,",
               "mutation = c(0.1, 1), t = c(0, 1), M = c(1, 1))"),
         "^a table of 67108864 data sets needs about [0-9.]+ GB of memory"),
    list("generate.prior(2^31 - 1, c(0, 1), c(0, 1))",
         "^a prior of 2147483647 data sets needs about [0-9.]+ GB of memory"),
    list("simulate_coalescent_tree(2, 10, 1, 0.1, 2, 2, 2^31 - 1)",
         "^a run of 2147483647 replicates needs about [0-9.]+ GB of memory")
  )
  for (case in cases) {
    child <- limits_capped_child(case[[1]])
    expect_identical(child$status, 0L, info = case[[1]])
    outcome <- child$outcome
    expect_identical(outcome$class, c("tarnwick_error", "error", "condition"), info = case[[1]])
    expect_match(outcome$message, case[[2]], info = case[[1]])
    expect_true(outcome$needed > outcome$limit, info = case[[1]])
    expect_lte(outcome$limit, 3000000 * 1024)
    expect_true(outcome$seed_kept, info = case[[1]])
    message(sprintf("refused after %.3f s: %s", outcome$seconds, case[[1]]))
  }
})

test_that("the native measure of the memory within reach is what R checks against", {
  headroom <- Tarnwick:::memory_headroom()
  expect_true(is.double(headroom) && length(headroom) == 1L && headroom > 0)
  skip_on_os("windows")
  skip_if(!nzchar(Sys.which("bash")), "no bash to limit the address space")
  child <- limits_capped_child("stop(format(Tarnwick:::memory_headroom(), digits = 15))")
  expect_lte(as.numeric(child$outcome$message), 3000000 * 1024)
})

test_that("every missing required argument is an error naming it, and the scenario", {
  p <- data.frame(mutation = 1, migration = 1)
  cases <- list(
    list(quote(simulate_island_model(p, "smm", 4, 2, 4)), "argument 'nloci' is missing, with no default"),
    list(quote(simulate_island_model(p, "smm", 4, 2)),
         "arguments 'sample_size', 'nloci' are missing, with no default"),
    list(quote(simulate_island_model(model = "smm", npop = 4, sample_size = 2, nloci = 2)),
         "argument 'prior' is missing, with no default"),
    list(quote(simulate_island_model(p, npop = 4, sample_size = 2, nloci = 2)),
         "argument 'model' is missing, with no default"),
    list(quote(simulate_island_model(p, "smm", sample_size = 2, nloci = 2)),
         "argument 'npop' is missing, with no default"),
    list(quote(simulate_coalescent_tree(2, 10, 1, 0.1, sample_size = 2)),
         "argument 'nrep' is missing, with no default"),
    list(quote(generate.prior(10, c(0, 1))), "argument 'migration' is missing, with no default"),
    list(quote(simulate_scenarios(nsets = 2)), "argument 'scenarios' is missing, with no default"),
    list(quote(simulate_scenarios(list(a = list(model = "smm", npop = 4, nloci = 2,
                                                mutation = c(0, 1), migration = c(1, 2))), 2)),
         "scenario \"a\": argument 'sample_size' is missing, with no default"),
    list(quote(island_stats()), "argument 'genotypes' is missing, with no default"),
    list(quote(island_genotypes()), "argument 'x' is missing, with no default"),
    list(quote(island_design()), "argument 'x' is missing, with no default"),
    list(quote(read_stats_table()), "argument 'file' is missing, with no default"),
    list(quote(abc_input(p)), "argument 'observed' is missing, with no default"),
    list(quote(weighted_quantile()), "argument 'x' is missing, with no default"),
    list(quote(posterior_summary()), "argument 'fit' is missing, with no default"),
    list(quote(predictive_check()), "argument 'posterior' is missing, with no default")
  )
  for (case in cases) {
    error <- limits_error(eval(case[[1]]))
    expect_s3_class(error, "tarnwick_error")
    expect_identical(conditionMessage(error), case[[2]], info = deparse(case[[1]]))
  }
  # A matrix of sample sizes gives the loci, a design the whole sample.
  set.seed(2)
  expect_identical(nrow(simulate_island_model(p, "smm", 4, 2, matrix(2L, 2, 3))), 1L)
})

test_that("options are read and checked before anything is simulated", {
  dir <- tempfile("limits-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  cases <- list(
    list(list(tarnwick.lock_timeout = "x"),
         quote(simulate_island_model(5, "smm", 4, 2, 4, 2, dir = dir, mutation = c(0, 1),
                                     migration = c(1, 2))),
         "option 'tarnwick.lock_timeout' must be a number of seconds of at least 0"),
    list(list(tarnwick.lock_timeout = NA),
         quote(generate.prior(5, c(0, 1), c(1, 2), file = file.path(dir, "prior.txt"))),
         "option 'tarnwick.lock_timeout' must be a number of seconds of at least 0"),
    list(list(tarnwick.lock_timeout = -1),
         quote(simulate_coalescent_tree(2, 10, 1, 0.1, 2, 2, 5, dir = dir)),
         "option 'tarnwick.lock_timeout' must be a number of seconds of at least 0"),
    list(list(tarnwick.max_events = "many"),
         quote(simulate_island_model(5, "smm", 4, 2, 4, 2, mutation = c(0, 1),
                                     migration = c(1, 2))),
         "option 'tarnwick.max_events' must be a number above 0 (Inf: no bound)"),
    list(list(tarnwick.max_events = 0),
         quote(simulate_coalescent_tree(2, 10, 1, 0.1, 2, 2, 5)),
         "option 'tarnwick.max_events' must be a number above 0 (Inf: no bound)")
  )
  for (case in cases) {
    old <- options(case[[1]])
    set.seed(3)
    before <- .Random.seed
    error <- limits_error(eval(case[[2]]))
    options(old)
    expect_s3_class(error, "tarnwick_error")
    expect_identical(conditionMessage(error), case[[3]])
    expect_identical(.Random.seed, before)
    expect_null(error$result)
  }
  expect_length(list.files(dir, all.files = TRUE, no.. = TRUE), 0L)
})

test_that("settings beyond the bound on the work of one genealogy are refused with the estimate", {
  cases <- list(
    list(quote(simulate_island_model(data.frame(mutation = 1, migration = 1e300), "smm", 4, 2, 4, 2)),
         "row 1 of 'prior': one genealogy would take about 1e+301 events (mutation 1, migration 1e+300), more than the bound of 1e+09 (option 'tarnwick.max_events')"),
    # Two genes in different demes of two billion: 4 * 10^9 migrations.
    list(quote(simulate_island_model(data.frame(mutation = 0, migration = 1), "iam", 2e9, 2, c(1, 1), 1)),
         "row 1 of 'prior': one genealogy would take about 4e+09 events (mutation 0, migration 1), more than the bound of 1e+09 (option 'tarnwick.max_events')"),
    # Migrants so rare that the branches, and so the mutations, grow without end.
    list(quote(simulate_island_model(data.frame(mutation = 1, migration = 1e-9), "smm", 4, 2, 4, 2)),
         "row 1 of 'prior': one genealogy would take about 3e+09 events (mutation 1, migration 1e-09), more than the bound of 1e+09 (option 'tarnwick.max_events')"),
    list(quote(simulate_island_model(data.frame(mutation = 1, migration = c(1, 1e7)), "smm", 100, 10, 10, 2)),
         "row 2 of 'prior': one genealogy would take about 5.2e+09 events (mutation 1, migration 1e+07), more than the bound of 1e+09 (option 'tarnwick.max_events')"),
    list(quote(simulate_coalescent_tree(2, 1e9, 1, 0.1, 2, 1, 10)),
         "one genealogy would take about 4e+09 events (deme_size 1000000000, migration 1), more than the bound of 1e+09 (option 'tarnwick.max_events')"),
    list(quote(simulate_coalescent_tree(2, 10, 1e300, 0.1, 2, 1, 10)),
         "one genealogy would take about 4e+301 events (deme_size 10, migration 1e+300), more than the bound of 1e+09 (option 'tarnwick.max_events')")
  )
  for (case in cases) {
    set.seed(4)
    before <- .Random.seed
    error <- limits_error(eval(case[[1]]))
    expect_s3_class(error, "tarnwick_error")
    expect_identical(conditionMessage(error), case[[2]])
    expect_identical(.Random.seed, before)
  }
  # The bound is the option's: lowered, it refuses an ordinary run; lifted,
  # it lets a long one through.
  old <- options(tarnwick.max_events = 100)
  on.exit(options(old), add = TRUE)
  error <- limits_error(simulate_island_model(data.frame(mutation = 1, migration = 1), "smm",
                                              10, 5, 10, 2))
  expect_match(conditionMessage(error), "more than the bound of 100 (option", fixed = TRUE)
  options(tarnwick.max_events = Inf)
  set.seed(4)
  expect_identical(nrow(simulate_coalescent_tree(2, 1e4, 1, 0.1, 2, 1, 2)), 2L)
})

test_that("the expected events of two genes in two demes are those of the island's pair", {
  # Two lineages apart wait (P - 1) / (2 m) for a migrant to meet, then P / 2
  # to coalesce (pair rate 2): a tree of length P + (P - 1) / m, m times
  # that in migrations and one coalescence.
  for (npop in c(2, 5, 40)) for (m in c(0.1, 1, 30)) {
    expect_equal(Tarnwick:::expected_events(2, 2, npop, m),
                 1 + m * (npop + (npop - 1) / m))
  }
  # One deme: the lengths of Kingman's coalescent, sum over k of 2 / (k - 1)
  # halved by the pair rate of 2.
  expect_equal(Tarnwick:::expected_events(10, 1, 1, 0, mutation = 2),
               9 + 2 * sum(1 / (1:9)))
})
