# One reference table over several scenarios: each scenario's rows are the
# simulate_island_model() call of its settings, run in order on the caller's
# stream, under a factor column that the model-choice packages take.

scenario_design <- list(npop = 6, nsampled = 3, sample_size = 6, nloci = 4)
two_scenarios <- list(
  iam = c(list(model = "iam", mutation = c(0.2, 2), migration = c(0.5, 5)), scenario_design),
  smm = c(list(model = "smm", mutation = c(0.1, 1), migration = c(1, 4),
               distribution = "log-uniform"), scenario_design)
)

# The reference: the scenarios run one by one with the user's own calls.
scenario_calls <- function(seed, nsets, ...) {
  set.seed(seed)
  pieces <- lapply(names(two_scenarios), function(name) {
    do.call(simulate_island_model, c(list(prior = nsets[[name]], progress = FALSE, ...),
                                     two_scenarios[[name]]))
  })
  do.call(rbind, pieces)
}

test_that("a table over two scenarios holds each scenario's own call, under a factor column", {
  nsets <- c(smm = 25, iam = 40)
  set.seed(61)
  table <- simulate_scenarios(two_scenarios, nsets, progress = FALSE)
  after <- .Random.seed

  expect_s3_class(table$scenario, "factor")
  expect_identical(levels(table$scenario), c("iam", "smm"))
  expect_identical(as.vector(table(table$scenario)), c(40L, 25L))
  expect_identical(names(table), c("scenario", "mutation", "migration", stats_names))
  iam <- table[table$scenario == "iam", ]
  smm <- table[table$scenario == "smm", ]
  expect_true(all(iam$mutation >= 0.2 & iam$mutation <= 2 & iam$migration >= 0.5 &
                    iam$migration <= 5))
  expect_true(all(smm$mutation >= 0.1 & smm$mutation <= 1 & smm$migration >= 1 &
                    smm$migration <= 4))
  expect_identical(attr(table, "scenarios"), two_scenarios)

  reference <- scenario_calls(61, nsets)
  expect_identical(.Random.seed, after)
  expect_identical(`attributes<-`(table[-1], NULL), `attributes<-`(reference, NULL))
  set.seed(61)
  expect_identical(simulate_scenarios(two_scenarios, nsets, progress = FALSE), table)
  set.seed(62)
  expect_false(identical(simulate_scenarios(two_scenarios, nsets, progress = FALSE), table))
})

test_that("the engine's settings pass through: K alleles, branch lengths, a deme x locus sample", {
  counts <- matrix(c(4L, 0L, 6L, 3L, 5L, 2L), nrow = 3)
  scenarios <- list(
    k3 = list(model = "kam", k_alleles = 3L, npop = 5, nsampled = 3, sample_size = counts,
              nloci = 2, mutation = c(0.5, 1), migration = c(1, 2)),
    cut = list(model = "smm", branch_length = "truncated", npop = 5, nsampled = 3,
               sample_size = 4, nloci = 2, mutation = c(0.5, 1), migration = c(1, 2))
  )
  set.seed(68)
  table <- simulate_scenarios(scenarios, 6, progress = FALSE)
  set.seed(68)
  reference <- rbind(
    do.call(simulate_island_model, c(list(prior = 6, progress = FALSE), scenarios$k3)),
    do.call(simulate_island_model, c(list(prior = 6, progress = FALSE), scenarios$cut))
  )
  expect_identical(`attributes<-`(table[-1], NULL), `attributes<-`(reference, NULL))
  expect_true(all(table$tot_nb_all[1:6] <= 3))
})

test_that("cl and progress act as for one scenario and leave the table unchanged", {
  reference <- scenario_calls(63, c(iam = 12, smm = 12), cl = 2, chunks = 3)
  set.seed(63)
  table <- simulate_scenarios(two_scenarios, 12, cl = 2, chunks = 3, progress = FALSE)
  expect_identical(`attributes<-`(table[-1], NULL), `attributes<-`(reference, NULL))

  set.seed(64)
  quiet <- simulate_scenarios(two_scenarios, 12, progress = FALSE)
  set.seed(64)
  messages <- character()
  bar <- withCallingHandlers(
    utils::capture.output(shown <- simulate_scenarios(two_scenarios, 12, progress = TRUE)),
    message = function(m) {
      messages <<- c(messages, conditionMessage(m))
      invokeRestart("muffleMessage")
    }
  )
  expect_identical(messages, c("Scenario iam (1 of 2)\n", "Scenario smm (2 of 2)\n"))
  expect_true(any(grepl("100%", bar, fixed = TRUE)))
  expect_identical(shown, quiet)

  skip_if_not_installed("future.apply")
  old_plan <- future::plan(future::sequential)
  on.exit(future::plan(old_plan), add = TRUE)
  on_future <- scenario_calls(63, c(iam = 12, smm = 12), cl = "future", chunks = 3)
  set.seed(63)
  table <- simulate_scenarios(two_scenarios, 12, cl = "future", chunks = 3, progress = FALSE)
  expect_identical(`attributes<-`(table[-1], NULL), `attributes<-`(on_future, NULL))
})

test_that("a mistake in any scenario is reported before anything is drawn", {
  set.seed(65)
  before <- .Random.seed
  bad <- two_scenarios
  bad$smm$nsampled <- 9
  expect_error(simulate_scenarios(bad, 10, progress = FALSE),
               paste("scenario \"smm\": 'nsampled' must be a single whole number between 1",
                     "and 'npop' (6)"),
               fixed = TRUE)
  expect_identical(.Random.seed, before)

  cases <- list(
    list(list(), 1, "'scenarios' must be a named list of scenarios, each a list of settings"),
    list(unname(two_scenarios), 1,
         "'scenarios' must have a distinct, non-empty name for every scenario"),
    list(list(a = two_scenarios$iam, a = two_scenarios$smm), 1,
         "'scenarios' must have a distinct, non-empty name for every scenario"),
    list(list(a = c(two_scenarios$iam, prior = 5)), 1,
         "scenario \"a\" sets 'prior'; a scenario may set only model, npop, nsampled"),
    list(list(a = two_scenarios$iam[setdiff(names(two_scenarios$iam), "migration")]), 1,
         "scenario \"a\" must set 'migration'"),
    list(list(a = "iam"), 1, "scenario \"a\" must be a list of named settings"),
    list(two_scenarios, c(1, 2, 3), "'nsets' must be one whole number of at least 0, or 2 of them"),
    list(two_scenarios, c(iam = 1, other = 2), "'nsets' must be one whole number"),
    list(two_scenarios, -1, "'nsets' must be one whole number")
  )
  for (case in cases) {
    expect_error(simulate_scenarios(case[[1]], case[[2]], progress = FALSE), case[[3]],
                 fixed = TRUE)
  }
  expect_identical(.Random.seed, before)
})

test_that("a scenario failing while it simulates names itself and hands back the rows done", {
  # Lifted, so that the run itself meets the overflow the bound on the
  # expected work would refuse up front.
  lifted <- options(tarnwick.max_events = Inf)
  on.exit(options(lifted), add = TRUE)
  failing <- two_scenarios
  failing$smm$mutation <- c(1e12, 1e12)
  set.seed(67)
  error <- expect_error(simulate_scenarios(failing, 8, progress = FALSE),
                        class = "tarnwick_error")
  expect_match(conditionMessage(error), "^scenario \"smm\": ")
  expect_identical(error$call, quote(simulate_scenarios(failing, 8, progress = FALSE)))
  set.seed(67)
  first <- do.call(simulate_island_model, c(list(prior = 8, progress = FALSE),
                                            two_scenarios$iam))
  expect_identical(error$partial$scenario, factor(rep("iam", 8), levels = c("iam", "smm")))
  expect_identical(`attributes<-`(error$partial[-1], NULL), `attributes<-`(first, NULL))
})

test_that("abc::postpr, abc::cv4postpr and abcrf::abcrf accept the table", {
  set.seed(66)
  table <- simulate_scenarios(two_scenarios, 150, progress = FALSE)
  observed <- table[3, stats_names]
  input <- abc_input(table[-3, ], observed)

  skip_if_not_installed("abc")
  choice <- abc::postpr(input$target, input$index, input$sumstat, tol = 0.2,
                        method = "rejection")
  expect_identical(sort(names(summary(choice, print = FALSE)$Prob)), c("iam", "smm"))
  cv <- abc::cv4postpr(input$index, input$sumstat, nval = 5, tol = 0.2, method = "rejection")
  expect_length(cv$estim[[1]], 10L)
  expect_true(all(cv$estim[[1]] %in% c("iam", "smm")))

  skip_if_not_installed("abcrf")
  forest <- abcrf::abcrf(scenario ~ ., data = input$data, ntree = 50, paral = FALSE)
  expect_identical(dim(forest$model.rf$confusion.matrix), c(2L, 3L))
  chosen <- predict(forest, as.data.frame(as.list(input$target)), training = input$data,
                    ntree = 50, paral = FALSE)
  expect_true(as.character(chosen$allocation) %in% c("iam", "smm"))
})
