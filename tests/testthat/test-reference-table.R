# Reference tables carry how they were made: the settings and prior of each
# scenario and the version; subsets and row binds keep what still holds.

small_table <- function(seed = 31, nsets = 12, ...) {
  set.seed(seed)
  simulate_island_model(nsets, "smm", npop = 5, nsampled = 3, sample_size = 6, nloci = 4,
                        mutation = c(0.1, 2), migration = c(0.5, 3),
                        distribution = c("log-uniform", "uniform"), progress = FALSE, ...)
}

test_that("a table of simulate_island_model() records its settings, prior and version", {
  table <- small_table()
  expect_s3_class(table, c("tarnwick_table", "data.frame"), exact = TRUE)
  expect_identical(attr(table, "tarnwick_version"),
                   as.character(utils::packageVersion("Tarnwick")))
  expect_identical(attr(table, "scenarios"), list(smm = list(
    model = "smm", npop = 5L, nsampled = 3L, sample_size = matrix(6L, 3, 4), nloci = 4L,
    k_alleles = 10L, branch_length = "exact", size_stats = FALSE, statistics = "island",
    mutation = c(0.1, 2), migration = c(0.5, 3), distribution = c("log-uniform", "uniform")
  )))
  expect_identical(table_priors(table), data.frame(
    scenario = "smm", parameter = c("mutation", "migration"),
    distribution = c("log-uniform", "uniform"), low = c(0.1, 0.5), high = c(2, 3)
  ))
  # A design replaces the sample settings; a prior given as values is so recorded.
  design <- new_island_design(matrix(c(4L, 0L, 6L, 2L), 2, 2,
                                     dimnames = list(c("A", "B"), c("L1", "L2"))))
  given <- simulate_island_model(data.frame(mutation = c(0.5, 1), migration = c(1, 2),
                                            gsm_p = c(0.2, 0.4)), "gsm", npop = 4,
                                 design = design, rate_shape = 2, progress = FALSE)
  scenario <- attr(given, "scenarios")$gsm
  expect_identical(scenario$design, design)
  expect_false(any(c("nsampled", "sample_size", "nloci", "mutation") %in% names(scenario)))
  expect_identical(scenario$rate_shape, 2)
  expect_identical(table_priors(given)$distribution, rep("values", 3))
  # The settings are those of the simulation: simulating them again gives the table.
  set.seed(31)
  again <- do.call(simulate_island_model, c(list(prior = 12, progress = FALSE),
                                            attr(table, "scenarios")$smm))
  expect_identical(again, table)
})

test_that("subsets and row binds keep the settings where they still hold", {
  table <- small_table()
  expect_identical(attributes(table[2:4, ])[c("class", "scenarios", "tarnwick_version")],
                   attributes(table)[c("class", "scenarios", "tarnwick_version")])
  expect_identical(as.data.frame(table[2:4, c("mutation", "F_ST")]),
                   as.data.frame(table)[2:4, c("mutation", "F_ST")])
  expect_identical(table[, "mutation"], as.data.frame(table)$mutation)
  expect_identical(table[["F_ST"]], as.data.frame(table)$F_ST)

  # Two runs of the same settings bind into one table of them.
  bound <- rbind(table, small_table(seed = 32))
  expect_s3_class(bound, "tarnwick_table")
  expect_identical(attr(bound, "scenarios"), attr(table, "scenarios"))
  expect_identical(nrow(bound), 24L)
  expect_identical(rownames(bound), as.character(1:24))
  # Different settings, or a plain data frame: nothing holds for the whole.
  other <- small_table(branch_length = "truncated")
  expect_identical(class(rbind(table, other)), "data.frame")
  expect_null(attr(rbind(table, other), "scenarios"))
  expect_identical(class(rbind(table, as.data.frame(table))), "data.frame")

  # A table of scenarios cut to one scenario keeps that scenario's settings;
  # tables of scenarios that agree on those they share bind into one.
  set.seed(33)
  scenarios <- list(
    a = list(model = "smm", npop = 4, nsampled = 2, sample_size = 4, nloci = 3,
             mutation = c(0.1, 1), migration = c(1, 2)),
    b = list(model = "iam", npop = 4, nsampled = 2, sample_size = 4, nloci = 3,
             mutation = c(0.1, 1), migration = c(1, 2))
  )
  both <- simulate_scenarios(scenarios, 4, progress = FALSE)
  expect_identical(attr(both[both$scenario == "b", ], "scenarios"), scenarios["b"])
  expect_identical(attr(both[both$scenario == "b", -1], "scenarios"), scenarios)
  only_a <- simulate_scenarios(scenarios["a"], 3, progress = FALSE)
  expect_identical(attr(rbind(both, only_a), "scenarios"), scenarios)
  changed <- simulate_scenarios(list(a = modifyList(scenarios$a, list(npop = 6))), 3,
                                progress = FALSE)
  expect_identical(class(rbind(both, changed)), "data.frame")
})

test_that("the genotypes follow the rows through subsets and row binds", {
  table <- small_table(nsets = 5, genotypes = TRUE)
  genotypes <- attr(table, "genotypes")
  # The genotypes of `rows` of the table, with `set` naming the rows of the result.
  of_rows <- function(rows) {
    pieces <- lapply(seq_along(rows), function(k) {
      piece <- genotypes[genotypes$set == rows[k], ]
      piece$set <- rep(k, nrow(piece))
      piece
    })
    out <- do.call(rbind, pieces)
    rownames(out) <- NULL
    out
  }
  cases <- list(list(table[2:4, ], 2:4), list(table[c(5, 1, 5), ], c(5, 1, 5)),
                list(table[-2, ], c(1, 3:5)), list(table[table$mutation > 0.5, ],
                                                   which(table$mutation > 0.5)),
                list(head(table, 2), 1:2), list(table[c(TRUE, FALSE), 1:6], c(1, 3, 5)),
                list(rbind(table[1:2, ], table[3:5, ]), 1:5),
                list(rbind(table[4, ], table[2:1, ]), c(4, 2, 1)))
  for (case in cases) {
    expect_identical(attr(case[[1]], "genotypes"), of_rows(case[[2]]),
                     label = paste("rows", paste(case[[2]], collapse = " ")))
  }
  expect_identical(attr(table[, 1:6], "genotypes"), genotypes)
  expect_identical(attr(table[c("mutation", "F_ST")], "genotypes"), genotypes)
  shuffled <- table[c(3, 1, 2), ]
  for (i in 1:3) {
    expect_identical(island_stats(subset(attr(shuffled, "genotypes"), set == i))$tot_het,
                     shuffled$tot_het[i])
  }
  # Genotypes that are not all the pieces' own are left out of a bind.
  expect_null(attr(rbind(table, small_table(nsets = 2)), "genotypes"))
  expect_null(attr(rbind(table, as.data.frame(table)[1, ]), "genotypes"))

  # The chunks of an array job bound in order: the genotypes of the run.
  prior <- data.frame(mutation = c(0.5, 2, 1, 3, 0.2), migration = c(1, 2, 0.5, 3, 1))
  run <- function(...) {
    set.seed(34)
    simulate_island_model(prior, "kam", 4, 3, c(6, 4, 2), 3, k_alleles = 3,
                          genotypes = TRUE, chunks = 3, progress = FALSE, ...)
  }
  bound <- do.call(rbind, lapply(1:3, function(i) run(chunk = i)))
  expect_identical(attr(bound, "genotypes"), attr(run(cl = 2), "genotypes"))
})

test_that("print and summary show the settings, the prior and each column", {
  table <- small_table()
  printed <- capture.output(print(table))
  expect_identical(printed[1:3], c(
    "Reference table: 12 rows, 11 columns (Tarnwick 0.1.0)",
    "  model smm, exact rule; 5 demes, 3 sampled, 4 loci, 6 gene copies per deme and locus",
    "    prior: mutation log-uniform [0.1, 2]; migration uniform [0.5, 3]"
  ))
  expect_identical(printed[length(printed)],
                   "  ... 6 more rows (as.data.frame() prints them all)")
  # the first six rows (printed in blocks of columns)
  expect_identical(unique(sub(" .*", "", grep("^[0-9]+ ", printed, value = TRUE))),
                   as.character(1:6))

  summary <- summary(table)
  expect_identical(summary$columns$column, names(table))
  expect_identical(summary$columns$kind, rep(c("parameter", "statistic"), c(2, 9)))
  expect_identical(summary$columns$min[2], min(table$migration))
  expect_identical(summary$columns$median[7], stats::median(table$F_ST))
  expect_identical(summary$columns$not_finite, rep(0L, 11))
  expect_identical(capture.output(print(summary))[2], printed[2])

  function_prior <- simulate_scenarios(list(f = list(
    model = "kam", k_alleles = 4, npop = 3, nsampled = 2, sample_size = 5, nloci = 2,
    mutation = function(n) rep(0.5, n), migration = c(1, 2))), 2, progress = FALSE)
  expect_identical(capture.output(print(function_prior))[2:3], c(
    "  scenario f (2 rows): model kam (4 alleles), exact rule; 3 demes, 2 sampled, 2 loci, 5 gene copies per deme and locus",
    "    prior: mutation drawn by a function; migration uniform [1, 2]"
  ))
})

test_that("the plot draws each statistic against each parameter, thinned evenly, on the prior's scale", {
  table <- small_table(nsets = 30)
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  on.exit(unlink(path), add = TRUE)
  state <- .Random.seed
  drawn <- plot(table, statistics = c("F_ST", "tot_het"), max_points = 10)
  expect_identical(.Random.seed, state)
  expect_identical(drawn$panels, data.frame(
    parameter = rep(c("mutation", "migration"), 2), statistic = rep(c("F_ST", "tot_het"), each = 2),
    log_x = c(TRUE, FALSE, TRUE, FALSE)
  ))
  expect_identical(drawn$rows, round(seq(1, 30, length.out = 10)))
  expect_length(plot(table)$rows, 30L)
  grDevices::dev.off()
  expect_error(plot(table, parameters = "gsm_p"),
               "'parameters' must name parameter columns of the table", fixed = TRUE)
})
