# abc_input(): the checks that the ABC packages skip, each reported, and the
# matrices they take, in the documented shape.

# Rows 2 and 5 hold a NaN F_ST (monomorphic data sets), row 4 an infinite
# variance; tot_het is constant once they are left out (row 2 alone differs),
# and the observed row has no avg_het.
hygiene_table <- data.frame(
  scenario = factor(c("a", "a", "b", "b", "a", "b", "a", "b")),
  mutation = c(0.1, 0.2, 0.4, 0.8, 1.6, 3.2, 6.4, 12.8),
  migration = c(1, 2, 3, 4, 5, 6, 7, 8),
  tot_nb_all = c(2, 3, 4, 5, 6, 7, 8, 9),
  tot_het = c(0.5, 0.7, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5),
  F_ST = c(0.1, NaN, 0.3, 0.4, NaN, 0.6, 0.7, 0.8),
  avg_het = c(0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9),
  tot_var_sze = c(1, 2, 3, Inf, 5, 6, 7, 8)
)
hygiene_observed <- data.frame(tot_nb_all = 4.5, tot_het = 0.6, F_ST = 0.35,
                               tot_var_sze = 2.5)

test_that("NaN and infinite rows, constant columns, statistics absent from the target: reported", {
  expect_message(
    input <- abc_input(hygiene_table, hygiene_observed),
    paste0("abc_input() left out:\n",
           "  1 statistic absent from the observed row: avg_het\n",
           "  3 rows with NaN or infinite values (F_ST 2, tot_var_sze 1): rows 2, 4, 5\n",
           "  1 constant statistic: tot_het (always 0.5)"),
    fixed = TRUE
  )
  kept <- c(1L, 3L, 6L, 7L, 8L)
  expect_identical(input$param, data.frame(mutation = hygiene_table$mutation[kept],
                                           migration = hygiene_table$migration[kept]))
  expect_identical(input$sumstat, data.frame(tot_nb_all = hygiene_table$tot_nb_all[kept],
                                             F_ST = hygiene_table$F_ST[kept],
                                             tot_var_sze = hygiene_table$tot_var_sze[kept]))
  expect_identical(input$target, c(tot_nb_all = 4.5, F_ST = 0.35, tot_var_sze = 2.5))
  expect_identical(input$index, c("a", "b", "b", "a", "b"))
  expect_identical(input$data, cbind(data.frame(scenario = factor(c("a", "b", "b", "a", "b"))),
                                     input$sumstat))
  expect_identical(input$rows, kept)
  expect_identical(input$dropped$rows, c(2L, 4L, 5L))
  expect_identical(input$dropped$statistics, c("tot_het", "avg_het"))
  expect_null(input$bounds)

  error <- expect_error(abc_input(hygiene_table, hygiene_observed, on_problem = "stop"),
                        class = "tarnwick_error")
  expect_identical(conditionMessage(error), paste0(
    "the reference table cannot be used as it is:\n",
    "  1 statistic absent from the observed row: avg_het\n",
    "  3 rows with NaN or infinite values (F_ST 2, tot_var_sze 1): rows 2, 4, 5\n",
    "  1 constant statistic: tot_het (always 0.5)\n",
    "Use on_problem = \"drop\" to leave these out."
  ))
})

test_that("a clean table passes silently; the target is matched by name, not by position", {
  clean <- hygiene_table[c(1, 3, 6, 7, 8), c("mutation", "migration", "tot_nb_all", "F_ST")]
  observed <- c(F_ST = 0.35, tot_nb_all = 4.5, unused = 1)
  expect_silent(input <- abc_input(clean, observed, scale = "log10"))
  expect_identical(input$target, c(tot_nb_all = 4.5, F_ST = 0.35))
  expect_identical(input$param$mutation, log10(clean$mutation))
  expect_null(input$index)
  expect_identical(input$unused, "unused")
})

test_that("a non-finite observed statistic is reported and left out", {
  expect_message(
    input <- abc_input(hygiene_table[c(1, 3, 6, 7, 8), -5],
                       transform(hygiene_observed, F_ST = NaN, avg_het = 0.5)),
    "1 statistic not finite in the observed row: F_ST (NaN)", fixed = TRUE
  )
  expect_identical(names(input$sumstat), c("tot_nb_all", "avg_het", "tot_var_sze"))
})

test_that("a table of scenarios gives the prior bounds on the estimation scale, and can be cut", {
  set.seed(71)
  scenarios <- list(
    small = list(model = "smm", npop = 4, nsampled = 2, sample_size = 5, nloci = 3,
                 mutation = c(0.1, 1), migration = c(0.5, 2)),
    large = list(model = "smm", npop = 20, nsampled = 2, sample_size = 5, nloci = 3,
                 mutation = c(0.2, 4), migration = c(1, 8))
  )
  table <- simulate_scenarios(scenarios, 30, progress = FALSE)
  observed <- table[1, ]
  input <- suppressMessages(abc_input(table, observed, scale = "log10"))
  expect_equal(input$bounds, log10(rbind(mutation = c(low = 0.1, high = 4),
                                         migration = c(low = 0.5, high = 8))))
  large <- suppressMessages(abc_input(table, observed, scenario = "large", scale = "log"))
  expect_identical(unique(large$index), "large")
  expect_identical(large$scenarios, scenarios["large"])
  expect_equal(large$bounds, log(rbind(mutation = c(low = 0.2, high = 4),
                                       migration = c(low = 1, high = 8))))
  expect_true(all(large$rows > 30L))
})

test_that("within one scenario, the parameters it alone has are estimated too", {
  set.seed(72)
  table <- simulate_scenarios(list(
    smm = list(model = "smm", npop = 4, nsampled = 2, sample_size = 6, nloci = 3,
               mutation = c(0.1, 1), migration = c(1, 3)),
    gsm = list(model = "gsm", npop = 4, nsampled = 2, sample_size = 6, nloci = 3,
               mutation = c(0.1, 1), migration = c(1, 3), gsm_p = c(0.1, 0.6))
  ), nsets = 20, progress = FALSE)
  gsm <- suppressMessages(abc_input(table, table[25, ], scenario = "gsm"))
  expect_named(gsm$param, c("mutation", "migration", "gsm_p"))
  expect_identical(gsm$param$gsm_p, table$gsm_p[gsm$rows])
  smm <- suppressMessages(abc_input(table, table[25, ], scenario = "smm"))
  expect_named(smm$param, c("mutation", "migration"))
  expect_false("gsm_p" %in% names(smm$sumstat))
})

test_that("abc_input refuses what it cannot use, naming the argument", {
  zero <- transform(hygiene_table[c(1, 3), ], mutation = c(0, 1))
  cases <- list(
    list(list(hygiene_table[0, ], hygiene_observed),
         "'table' must be a data frame with at least one row"),
    list(list(hygiene_table, hygiene_observed[c(1, 1), ]),
         "'observed' must be a single row; it has 2"),
    list(list(hygiene_table, c(4.5, 0.6)), "'observed' must be the observed statistics"),
    list(list(hygiene_table, hygiene_observed, statistics = "nothing"),
         "'statistics' names columns that 'table' does not have: nothing"),
    list(list(hygiene_table, hygiene_observed, parameters = "scenario"),
         "'parameters' names columns that are not numeric: scenario"),
    list(list(hygiene_table, hygiene_observed, scenario = "c"),
         "'scenario' must name scenarios of the table"),
    list(list(hygiene_table[-1], hygiene_observed, scenario = "a"),
         "'scenario' is given but 'table' has no column 'scenario'"),
    list(list(hygiene_table, hygiene_observed, scale = "log2"), "'scale' must be one of"),
    list(list(hygiene_table, hygiene_observed, on_problem = "ignore"),
         "'on_problem' must be one of"),
    list(list(zero, hygiene_observed, scale = "log10"),
         "'scale' is \"log10\" but 1 row of 'table' holds a parameter of 0 or less: row 1")
  )
  for (case in cases) {
    expect_error(suppressMessages(do.call(abc_input, case[[1]])), case[[2]], fixed = TRUE)
  }
})
