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

test_that("a clean table passes, saying only that it has no prior bounds; the target is matched by name", {
  clean <- hygiene_table[c(1, 3, 6, 7, 8), c("mutation", "migration", "tot_nb_all", "F_ST")]
  observed <- c(F_ST = 0.35, tot_nb_all = 4.5, unused = 1)
  expect_message(
    input <- abc_input(clean, observed, scale = "log10"),
    paste0("abc_input(): no prior bounds (for abc's logit transform): the prior of 'mutation' ",
           "(the table does not carry its prior), 'migration' (the table does not carry its ",
           "prior) is not a known range"),
    fixed = TRUE
  )
  expect_null(input$bounds)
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

test_that("statistics that a scenario does not have are left out, not the scenario's rows", {
  # Scenarios sampling three and four demes: the deme columns of the fourth
  # are NA in every row of the first, as simulate_scenarios() binds them.
  set.seed(73)
  design <- list(model = "smm", npop = 6, sample_size = 6, nloci = 3, mutation = c(0.5, 2),
                 migration = c(1, 4), statistics = c("island", "deme"))
  table <- simulate_scenarios(list(three = c(design, nsampled = 3),
                                   four = c(design, nsampled = 4),
                                   again = c(design, nsampled = 4)), nsets = 12, progress = FALSE)
  fourth <- c("nb_all.4", "het.4", "var_sze.4", "m_ratio.4")
  observed <- table[30, ]
  expect_message(
    input <- abc_input(table, observed),
    sprintf("4 statistics that not every scenario kept has (NA in all its rows): %s\n",
            paste(sprintf("%s (three)", fourth), collapse = ", ")),
    fixed = TRUE
  )
  expect_identical(input$rows, seq_len(36))
  expect_identical(table(input$index)[c("three", "four", "again")],
                   table(rep(c("three", "four", "again"), each = 12))[c("three", "four", "again")])
  expect_false(any(fourth %in% names(input$sumstat)))
  expect_identical(input$dropped$unshared, fourth)
  expect_identical(input$dropped$rows, integer())
  error <- expect_error(abc_input(table, observed, on_problem = "stop"), class = "tarnwick_error")
  expect_match(conditionMessage(error), "not every scenario kept has", fixed = TRUE)
  # within the scenarios that have them, they are statistics like the others
  four <- abc_input(table, observed, scenario = c("four", "again"))
  expect_true(all(fourth %in% names(four$sumstat)))
  expect_identical(four$dropped$unshared, character())

  # a column of NA in a table without scenarios says so too; NaN rows stay rows
  plain <- transform(hygiene_table[c(1, 3, 6, 7, 8), -1], avg_het = NA_real_)
  plain$F_ST[2] <- NaN
  expect_message(
    input <- abc_input(plain, c(tot_nb_all = 4.5, F_ST = 0.3, avg_het = 0.5, tot_het = 0.5,
                                tot_var_sze = 2.5)),
    paste0("1 statistic that not every scenario kept has (NA in all its rows): ",
           "avg_het (the table)\n  1 row with NaN or infinite values (F_ST 1): row 2"),
    fixed = TRUE
  )
  expect_identical(input$rows, c(1L, 3L, 4L, 5L))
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
    list(list(hygiene_table, hygiene_observed, scale = "log2"),
         paste0("'scale' must be one of \"prior\", \"natural\", \"log10\", \"log\", or such ",
                "choices named by parameter (mutation, migration)")),
    list(list(hygiene_table, hygiene_observed, scale = c(theta = "log10")),
         "'scale' must be one of"),
    list(list(hygiene_table, hygiene_observed, on_problem = "ignore"),
         "'on_problem' must be one of"),
    list(list(zero, hygiene_observed, scale = "log10"),
         "'scale' is \"log10\" for 'mutation' but 1 row of 'table' holds a value of 0 or less: row 1")
  )
  for (case in cases) {
    expect_error(suppressMessages(do.call(abc_input, case[[1]])), case[[2]], fixed = TRUE)
  }
})

test_that("each parameter is estimated on its prior's scale, with logit bounds from the table", {
  set.seed(73)
  table <- simulate_island_model(40, "gsm", npop = 4, nsampled = 2, sample_size = 6, nloci = 3,
                                 mutation = c(0.05, 5), migration = c(0.5, 4),
                                 distribution = c("log-uniform", "uniform"),
                                 gsm_p = c(0, 0.8), progress = FALSE)
  observed <- table[1, ]
  input <- suppressMessages(abc_input(table, observed))
  expect_identical(input$scale, c(mutation = "log10", migration = "natural", gsm_p = "natural"))
  expect_identical(input$param$mutation, log10(table$mutation[input$rows]))
  expect_identical(input$param$gsm_p, table$gsm_p[input$rows])
  expect_equal(input$bounds, rbind(mutation = c(low = log10(0.05), high = log10(5)),
                                   migration = c(low = 0.5, high = 4),
                                   gsm_p = c(low = 0, high = 0.8)))
  # A named scale sets that parameter alone; the posterior maps each back.
  logged <- suppressMessages(abc_input(table, observed, scale = c(migration = "log")))
  expect_identical(logged$scale, c(mutation = "log10", migration = "log", gsm_p = "natural"))
  expect_equal(logged$bounds["migration", ], c(low = log(0.5), high = log(4)))
  posterior <- posterior_summary(logged$param, logged)
  expect_equal(posterior$values, as.matrix(as.data.frame(table)[logged$rows, names(logged$param)]),
               ignore_attr = TRUE)

  # The log of a parameter whose prior reaches 0 is refused, naming it.
  expect_error(
    abc_input(table, observed, scale = "log10"),
    paste0("'scale' takes the log10 of 'gsm_p', whose prior reaches 0 (uniform on [0, 0.8]): ",
           "estimate it on the \"natural\" scale (which scale = \"prior\" chooses for it)"),
    fixed = TRUE
  )
  # Scenarios that draw a parameter differently: natural, and said so.
  set.seed(74)
  mixed <- simulate_scenarios(list(
    a = list(model = "smm", npop = 4, nsampled = 2, sample_size = 4, nloci = 3,
             mutation = c(0.1, 1), migration = c(1, 2),
             distribution = c("log-uniform", "uniform")),
    b = list(model = "smm", npop = 4, nsampled = 2, sample_size = 4, nloci = 3,
             mutation = c(0.1, 1), migration = c(1, 2))
  ), 10, progress = FALSE)
  expect_message(
    both <- abc_input(mixed, mixed[1, ]),
    paste0("abc_input(): the scenarios kept draw 'mutation' from different distributions; it ",
           "is taken on the natural scale (give its scale, as in scale = c(mutation = \"log10\"), ",
           "or keep one scenario)"), fixed = TRUE)
  expect_identical(both$scale, c(mutation = "natural", migration = "natural"))
  expect_equal(both$bounds, rbind(mutation = c(low = 0.1, high = 1), migration = c(low = 1, high = 2)))
  expect_identical(suppressMessages(abc_input(mixed, mixed[1, ], scenario = "b"))$scale,
                   c(mutation = "natural", migration = "natural"))
  # A prior given as values has no bounds, and the message says why.
  given <- simulate_island_model(as.data.frame(table)[2:9, c("mutation", "migration")], "smm",
                                 npop = 4, nsampled = 2, sample_size = 6, nloci = 3,
                                 progress = FALSE)
  expect_message(none <- abc_input(given, observed),
                 "the prior of 'mutation' (given as values), 'migration' (given as values)",
                 fixed = TRUE)
  expect_null(none$bounds)
})

test_that("print.abc_input says what goes to abc: scales, priors, bounds, scenarios, what was left out", {
  set.seed(75)
  table <- simulate_scenarios(list(
    low = list(model = "smm", npop = 4, nsampled = 2, sample_size = 4, nloci = 3,
               mutation = c(0.1, 1), migration = c(1, 2), distribution = "log-uniform"),
    high = list(model = "smm", npop = 4, nsampled = 2, sample_size = 4, nloci = 3,
                mutation = c(1, 4), migration = c(1, 3), distribution = "log-uniform")
  ), c(5, 3), progress = FALSE)
  observed <- as.data.frame(table)[1, setdiff(names(table), c("scenario", "avg_het"))]
  input <- suppressMessages(abc_input(table, observed))
  expect_identical(capture.output(print(input)), c(
    "ABC input: 8 simulations, 2 parameters, 8 statistics",
    paste0("  parameters: mutation (log10 scale; prior log-uniform [0.1, 4]), ",
           "migration (log10 scale; prior log-uniform [1, 3])"),
    paste0("  statistics: tot_nb_all, avg_nb_all, tot_het, F_ST, tot_var_sze, avg_var_sze, ",
           "tot_Shannon, avg_Shannon"),
    "  logit bounds: $bounds, on the estimation scale",
    "  scenarios: high (3), low (5)",
    "  left out: 0 rows, statistic avg_het"
  ))
  plain <- suppressMessages(abc_input(as.data.frame(table), observed))
  expect_identical(capture.output(print(plain))[c(2, 4)], c(
    paste0("  parameters: mutation (natural scale; prior unknown), ",
           "migration (natural scale; prior unknown)"),
    "  logit bounds: none (the prior's range is not known)"
  ))
})
