# demography() and simulate_demography(): the model object, its refusals, and
# the table it gives.

island_of <- function(npop, sampled = npop, size = 1) {
  demes <- paste0("p", seq_len(npop))
  demography(sizes = setNames(rep(size, npop), demes), sampled = demes[seq_len(sampled)],
             migration = island_migration("migration"))
}

test_that("a plain island through demography() is simulate_island_model()'s table, draw for draw", {
  prior <- data.frame(mutation = c(0.5, 2, 6), migration = c(0.2, 1, 4))
  sizes <- matrix(c(4L, 0L, 3L, 2L, 5L, 1L, 0L, 6L, 3L), nrow = 3)  # gaps included
  cases <- list(
    list(model = "iam", npop = 4L, extra = list()),
    list(model = "smm", npop = 4L, extra = list(rate_shape = 2)),
    list(model = "gsm", npop = 4L, extra = list(), prior = cbind(prior, gsm_p = 0.4)),
    list(model = "kam", npop = 3L, extra = list(k_alleles = 4L)),
    # An island large enough that the island engine keeps only the occupied
    # demes.
    list(model = "smm", npop = 5000L, extra = list())
  )
  for (case in cases) {
    p <- if (is.null(case$prior)) prior else case$prior
    set.seed(41)
    island <- do.call(simulate_island_model, c(list(p, case$model, npop = case$npop,
                                                   nsampled = 3L, sample_size = sizes,
                                                   progress = FALSE, genotypes = TRUE),
                                              case$extra))
    named <- sizes
    rownames(named) <- c("p1", "p2", "p3")
    set.seed(41)
    model <- island_of(case$npop, 3L)
    table <- do.call(simulate_demography, c(list(p, model, case$model, sample_size = named,
                                                progress = FALSE, genotypes = TRUE),
                                           case$extra))
    # The tables' records of their settings differ: one has a model.
    without_settings <- function(x) {
      attr(x, "scenarios") <- NULL
      x
    }
    expect_identical(without_settings(table), without_settings(island),
                     info = paste(case$model, case$npop))
  }
})

test_that("sample sizes go by deme name, and a design's demes are matched by name", {
  model <- demography(sizes = c(A = 1, B = 2, C = 1), sampled = c("A", "C"),
                      migration = island_migration(1))
  prior <- data.frame(mutation = c(1, 3))
  set.seed(3)
  by_name <- simulate_demography(prior, model, "smm", sample_size = c(C = 4, A = 2), nloci = 3,
                                 progress = FALSE, genotypes = TRUE)
  set.seed(3)
  in_order <- simulate_demography(prior, model, "smm", sample_size = c(2, 4), nloci = 3,
                                  progress = FALSE, genotypes = TRUE)
  expect_identical(by_name, in_order)
  genotypes <- attr(by_name, "genotypes")
  expect_identical(as.vector(table(genotypes$deme[genotypes$set == 1])), c(6L, 12L))

  design <- Tarnwick:::new_island_design(
    matrix(c(3L, 2L, 0L, 4L), 2, dimnames = list(c("C", "A"), c("L1", "L2"))))
  set.seed(3)
  from_design <- simulate_demography(prior, model, "smm", design = design, progress = FALSE,
                                     genotypes = TRUE)
  set.seed(3)
  as_matrix <- simulate_demography(prior, model, "smm",
                                   sample_size = matrix(c(2L, 3L, 4L, 0L), 2,
                                                        dimnames = list(c("A", "C"), NULL)),
                                   progress = FALSE, genotypes = TRUE)
  expect_identical(from_design, as_matrix)
  # A deme named twice is refused as such, not as a deme left out.
  for (sizes in list(c(A = 2, A = 4), matrix(2L, 2, 3, dimnames = list(c("C", "C"), NULL)))) {
    expect_error(simulate_demography(prior, model, "smm", sample_size = sizes, nloci = 3,
                                     progress = FALSE),
                 "'sample_size' names deme '[AC]' more than once", class = "tarnwick_error")
  }
})

test_that("bad models are refused when built, naming the deme, event or parameter", {
  ab <- c(A = 1, B = 1)
  cases <- list(
    list(quote(demography(c(1, 2))), "'sizes' must name every deme once"),
    list(quote(demography(c(A = 1, B = -1))), "size of deme 'B' must be a finite number above 0"),
    list(quote(demography(ab, sampled = "C")), "'sampled' names an unknown deme 'C'"),
    list(quote(demography(ab, events = size_change(1, "Z", 2))),
         "event 1 \\(size_change at time 1\\) names an unknown deme 'Z'"),
    list(quote(size_change(-1, "A", 2)), "the time must be a finite number of at least 0"),
    list(quote(growth(1, "A", Inf)), "the growth rate must be a finite number"),
    list(quote(linear_growth(1, "A", NA)), "the growth rate must be a finite number"),
    list(quote(demography(c(A = 1), events = list(linear_growth(0, "A", 2),
                                                  size_change(0.6, "A", 1)))),
         "event 1 \\(linear_growth at time 0\\) lets deme 'A' shrink to a size of -0.2 by time 0.6"),
    list(quote(demography(c(A = 1), events = list(size_change(1, "A", 2),
                                                  linear_growth(1.5, "A", -1)))),
         "event 2 \\(linear_growth at time 1.5\\) holds in the oldest epoch of deme 'A', where its size would grow without bound"),
    list(quote(demography(c(A = 1), events = growth(1, "A", -1))),
         "event 1 \\(growth at time 1\\) holds in the oldest epoch of deme 'A', where its size would grow without bound"),
    list(quote(demography(ab, events = list(growth(1, "A", -1), merge_demes(2, "B", "A")))),
         "event 1 \\(growth at time 1\\) holds in the oldest epoch of deme 'A'"),
    list(quote(island_migration(-0.5)), "'M' must be a finite number of at least 0"),
    list(quote(island_migration("Inf")), "'M' must be a finite number of at least 0"),
    list(quote(size_change(1, "A", "NaN")), "the size must be a finite number above 0"),
    list(quote(admixture(1, "A", "B", 1.5)), "the proportion must be a number between 0 and 1"),
    list(quote(demography(ab, events = list(merge_demes(1, "B", "A"), merge_demes(2, "A", "B")))),
         "event 2 \\(merge_demes at time 2\\) names deme 'B', which has ended by then"),
    list(quote(demography(ab, events = merge_demes(0, "B", "A"))),
         "ends sampled deme 'B' at time 0, before its sample"),
    list(quote(demography(ab)), "lineages in demes 'A' and 'B' can never meet"),
    list(quote(demography(c(A = 1, B = 1, C = 1), sampled = c("A", "B"),
                          migration = rbind(c(0, 0, 1), c(0, 0, 0), c(0, 0, 0)))),
         "lineages in demes 'A' and 'B' can never meet"),
    list(quote(demography(ab, migration = stepping_stone(1, c(2, 2)))),
         "torus of 2 x 2 demes, but the model has 2 demes"),
    list(quote(demography(setNames(rep(1, 1000), paste0("d", 1:1000)),
                          migration = island_migration(1e7))),
         "of the order of [0-9.]+e\\+[0-9]+ events per genealogy"),
    list(quote(hierarchical_migration(1, 1, list(c("A", "B")))),
         "'groups' must be a list of groups named after them"),
    list(quote(demography(ab, migration = hierarchical_migration(1, 1, list(x = "A", y = "Z")))),
         "group 'y' of the migration names an unknown deme 'Z'"),
    list(quote(demography(ab, migration = hierarchical_migration(1, 1, list(x = "A", y = c("A", "B"))))),
         "deme 'A' is in more than one group of the migration"),
    list(quote(demography(ab, migration = hierarchical_migration(1, 1, list(x = "A")))),
         "deme 'B' is in no group of the migration"),
    list(quote(demography(ab, migration = hierarchical_migration(1, 0, list(x = "A", y = "B")))),
         "lineages in demes 'A' and 'B' can never meet"),
    list(quote(demography(ab, events = size_change(1, "A", "s"))),
         "parameter 's' would be taken for the argument 'sample_size' of simulate_demography()"),
    list(quote(demography(ab, migration = island_migration("M"), conditions = "M < t")),
         "condition \"M < t\" names 't', which is no parameter of the model"),
    list(quote(demography(ab, migration = island_migration("M"), conditions = "foo(M) < 1")),
         "condition \"foo\\(M\\) < 1\" calls 'foo', which is no function of base R")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], class = "tarnwick_error",
                 info = deparse(case[[1]]))
  }
  # A pulse of proportion 1 empties its deme, as a merge does, without
  # ending it.
  expect_s3_class(demography(ab, events = admixture(1, "A", "B", 1)), "tarnwick_demography")
  expect_error(demography(ab, events = admixture(1, "A", "B", 0.999)), "can never meet",
               class = "tarnwick_error")
  # The bound on the events of a genealogy is the option's, as the message says.
  fast <- quote(demography(ab, migration = island_migration(1e9)))
  expect_error(eval(fast), "more than the bound of 1e\\+09 \\(option 'tarnwick.max_events'\\)",
               class = "tarnwick_error")
  old <- options(tarnwick.max_events = 1e11)
  on.exit(options(old), add = TRUE)
  expect_s3_class(eval(fast), "tarnwick_demography")
  options(tarnwick.max_events = 1e6)
  expect_error(demography(ab, migration = island_migration(1e6)), "more than the bound of 1e\\+06",
               class = "tarnwick_error")
  options(old)
  # No events may be NULL, as no migration is.
  expect_identical(demography(ab, migration = island_migration(1), events = NULL),
                   demography(ab, migration = island_migration(1)))
  # Lineages can meet after a merge, or through an unsampled deme.
  expect_s3_class(demography(ab, events = merge_demes(1, "B", "A")), "tarnwick_demography")
  expect_s3_class(demography(c(A = 1, B = 1, C = 1), sampled = c("A", "B"),
                             migration = rbind(c(0, 0, 1), c(0, 0, 1), c(0, 0, 0))),
                  "tarnwick_demography")
})

test_that("a hierarchical island is the matrix of its rates, written out by hand", {
  sizes <- c(E1 = 1, E2 = 0.5, E3 = 1, A1 = 2, A2 = 1)
  groups <- list(Europe = c("E1", "E2", "E3"), Africa = c("A2", "A1"))
  # From a deme of Europe: 1.5 to each of the two others of Europe, 0.75 / 2
  # to each African deme; from Africa: 3 to the other African deme, 0.75 / 3
  # to each European one.
  by_hand <- rbind(c(0, 1.5, 1.5, 0.375, 0.375), c(1.5, 0, 1.5, 0.375, 0.375),
                   c(1.5, 1.5, 0, 0.375, 0.375), c(0.25, 0.25, 0.25, 0, 3),
                   c(0.25, 0.25, 0.25, 3, 0))
  prior <- data.frame(mutation = c(0.5, 2, 4), M_w = 3)
  run <- function(migration) {
    set.seed(12)
    simulate_demography(prior, demography(sizes, migration = migration), "smm",
                        sample_size = c(E1 = 6, E2 = 4, E3 = 0, A1 = 5, A2 = 3), nloci = 20,
                        genotypes = TRUE)
  }
  hierarchical <- run(hierarchical_migration("M_w", 0.75, groups))
  matrix_table <- run(by_hand)
  statistics <- function(table) data.frame(as.list(table)[names(matrix_table)])
  expect_identical(statistics(hierarchical), statistics(matrix_table))
  expect_identical(attr(hierarchical, "genotypes"), attr(matrix_table, "genotypes"))
  expect_match(capture.output(print(demography(sizes, migration = hierarchical_migration(3, 0.3, groups)))),
               "hierarchical island of 2 groups \\(Europe, Africa\\), M within = 3", all = FALSE)
})

test_that("each row's values are checked before the first row runs", {
  model <- demography(c(A = 1, B = 1), migration = island_migration("M"),
                      events = list(size_change("t", "A", "new_size")))
  prior <- data.frame(mutation = 1, M = c(1, 1, 2), t = 1, new_size = c(1, 2, 1))
  cases <- list(
    list(transform(prior, new_size = c(1, -2, 1)),
         "row 2 of 'prior': parameter 'new_size' \\(the size of event 1"),
    list(transform(prior, t = c(1, 1, NA)), "row 3 of 'prior': parameter 't' \\(the time"),
    list(transform(prior, M = c(1, 0, 1)), "row 2 of 'prior': lineages in demes 'A' and 'B' can never meet"),
    list(prior[, -2], "'prior' has no column 'M'")
  )
  for (case in cases) {
    before <- .Random.seed
    expect_error(simulate_demography(case[[1]], model, "smm", sample_size = 2, nloci = 1,
                                     progress = FALSE), case[[2]], class = "tarnwick_error")
    expect_identical(.Random.seed, before)
  }
  # The order of events can change with the row: a merge into a deme that
  # has ended is found in the row where it happens.
  merges <- demography(c(A = 1, B = 1, C = 1), migration = island_migration(1),
                       events = list(merge_demes("t1", "B", "A"), merge_demes("t2", "A", "C")))
  expect_error(simulate_demography(data.frame(mutation = 1, t1 = c(1, 3), t2 = 2), merges, "smm",
                                   sample_size = 2, nloci = 1, progress = FALSE),
               "row 2 of 'prior': event 1 \\(merge_demes at time 3\\) names deme 'A', which has ended",
               class = "tarnwick_error")
  # So can a pulse, in the rows where it takes every lineage.
  pulse <- demography(c(A = 1, B = 1), events = admixture(1, "A", "B", "pA"))
  expect_error(simulate_demography(data.frame(mutation = 1, pA = c(1, 0.5)), pulse, "smm",
                                   sample_size = 2, nloci = 1, progress = FALSE),
               "row 2 of 'prior': lineages in demes 'A' and 'B' can never meet",
               class = "tarnwick_error")
  expect_identical(nrow(simulate_demography(data.frame(mutation = 1, pA = c(1, 1)), pulse, "smm",
                                            sample_size = 2, nloci = 1, progress = FALSE)), 2L)
  # A sampled deme merged at time 0 ends before its sample, in whichever row.
  split <- demography(c(A = 1, B = 1), events = merge_demes("t", "B", "A"))
  for (times in list(c(0, 0.5), c(0.5, 0))) {
    expect_error(simulate_demography(data.frame(mutation = 1, t = times), split, "smm",
                                     sample_size = 2, nloci = 1, progress = FALSE),
                 sprintf("row %d of 'prior': event 1 \\(merge_demes at time 0\\) ends sampled deme 'B'",
                         which(times == 0)), class = "tarnwick_error")
  }
  # Linear growth must end, and end at a size above 0, in every row: the
  # rows of one order of times are checked together, and the first row at
  # fault is named whatever its order.
  linear <- demography(c(A = 1), events = list(linear_growth("t_lin", "A", "lg"),
                                               size_change("t_end", "A", 0.5)))
  prior <- data.frame(mutation = 1, t_lin = c(0, 0, 0, 0.5, 0), lg = c(1, 1, 1, 2, 3),
                      t_end = c(0.5, 0.9, 0.2, 0.1, 0.5))
  faults <- list(
    list(prior, "row 4 of 'prior': event 1 \\(linear_growth at time 0.5\\) holds in the oldest epoch of deme 'A', where its size would fall to 0"),
    list(prior[-4, ], "row 4 of 'prior': event 1 \\(linear_growth at time 0\\) lets deme 'A' shrink to a size of -0.5 by time 0.5")
  )
  for (fault in faults) {
    before <- .Random.seed
    expect_error(simulate_demography(fault[[1]], linear, "smm", sample_size = 2, nloci = 1,
                                     progress = FALSE), fault[[2]], class = "tarnwick_error")
    expect_identical(.Random.seed, before)
  }
  expect_s3_class(simulate_demography(prior[1:3, ], linear, "smm", sample_size = 2, nloci = 1,
                                      progress = FALSE), "data.frame")
  # So must exponential growth at a negative rate: refused for the row where
  # it holds in the oldest epoch, before any row runs.
  shrinking <- demography(c(A = 1, B = 1), migration = island_migration(1),
                          events = list(growth(0, "A", "gr"), merge_demes("t_end", "A", "B")))
  prior <- data.frame(mutation = 1, gr = c(1, -1, -1), t_end = c(1, 1, 0.5))
  expect_s3_class(simulate_demography(prior, shrinking, "smm", sample_size = 2, nloci = 1,
                                      progress = FALSE), "data.frame")
  unended <- demography(c(A = 1), events = growth(0, "A", "gr"))
  before <- .Random.seed
  expect_error(simulate_demography(data.frame(mutation = 1, gr = c(1, 2, -1)), unended, "smm",
                                   sample_size = 2, nloci = 1, progress = FALSE),
               "row 3 of 'prior': event 1 \\(growth at time 0\\) holds in the oldest epoch of deme 'A'",
               class = "tarnwick_error")
  expect_identical(.Random.seed, before)
})

test_that("conditions redraw the rows that break them, reproducibly; a given prior must hold them", {
  model <- demography(c(A = 1, B = 1), events = list(merge_demes("t1", "B", "A"),
                                                     size_change("t2", "A", 0.5)),
                      conditions = "t1 < t2")
  set.seed(8)
  first <- simulate_demography(300, model, "smm", sample_size = 2, nloci = 2, progress = FALSE,
                               mutation = c(1, 2), t1 = c(0, 1), t2 = c(0, 1))
  set.seed(8)
  second <- simulate_demography(300, model, "smm", sample_size = 2, nloci = 2, progress = FALSE,
                                mutation = c(1, 2), t1 = c(0, 1), t2 = c(0, 1))
  expect_identical(first, second)
  expect_true(all(first$t1 < first$t2))
  # Redrawn, not cut: t1 keeps the law of the smaller of two uniforms given
  # their order, mean 1/3 (standard error 0.0136 on 300 rows).
  expect_lt(abs(mean(first$t1) - 1 / 3), 4 * sqrt(1 / 18 / 300))
  expect_error(simulate_demography(data.frame(mutation = 1, t1 = c(0.1, 0.5), t2 = 0.3), model,
                                   "smm", sample_size = 2, nloci = 1, progress = FALSE),
               "row 2 of 'prior' breaks condition \"t1 < t2\"", class = "tarnwick_error")
  # A missing value is named as such, not as a condition broken.
  expect_error(simulate_demography(data.frame(mutation = 1, t1 = c(0.1, NA), t2 = 0.3), model,
                                   "smm", sample_size = 2, nloci = 1, progress = FALSE),
               "row 2 of 'prior': parameter 't1' .* it is NA", class = "tarnwick_error")
  expect_error(simulate_demography(5, model, "smm", sample_size = 2, nloci = 1, progress = FALSE,
                                   mutation = c(1, 2), t1 = c(0, 1)),
               "a range for 't2' must be given", class = "tarnwick_error")
  # Ranges under which no row can hold the conditions are refused once a
  # million rows have been drawn without one, not after ten thousand rounds
  # of the whole table.
  expect_error(simulate_demography(20000, model, "smm", sample_size = 2, nloci = 1,
                                   progress = FALSE, mutation = c(1, 2), t1 = c(2, 3),
                                   t2 = c(0, 1)),
               "hold too rarely under the ranges given: no row held them in 1000000 draws",
               class = "tarnwick_error")
})

test_that("print() lists the demes, the epochs in time order and the parameters", {
  model <- demography(c(A = 1, B = "NB", C = 0.5), sampled = c("A", "B"),
                      migration = stepping_stone("M", "line"),
                      events = list(merge_demes(2, "B", "A"), size_change(0.5, "A", 0.1),
                                    growth("tg", "C", 1)),
                      conditions = "tg > 2")
  printed <- capture.output(print(model))
  expect_match(printed[1], "3 demes \\(2 sampled\\)")
  events <- grep("^  at time", printed, value = TRUE)
  expect_identical(substr(events, 1, 25), c("  at time 0.5: size_chang", "  at time 2: merge_demes:",
                                            "  at time tg: growth: dem"))
  expect_true(any(grepl("Parameters \\(columns of the prior\\): NB, M, tg", printed)))
  expect_true(any(grepl("Conditions: tg > 2", printed)))
  # A few rates of a matrix are shown, each from and to its deme; the names
  # line up whatever their lengths and marks.
  rates <- matrix(c("0", "1", "M2",
                    "0.5", "0", "0",
                    "0", "2", "0"), 3, byrow = TRUE)
  asymmetric <- demography(c(A = 1, Bravo = 0.5, C = 2), sampled = c("A", "Bravo"),
                           migration = rates)
  printed <- capture.output(print(asymmetric))
  expect_true(any(grepl("A to Bravo 1, A to C M2, Bravo to A 0.5, C to Bravo 2$", printed)))
  expect_identical(grep("size", printed, value = TRUE)[-1],
                   c("  A*      size 1", "  Bravo*  size 0.5", "  C       size 2"))
})

test_that("ranges to draw lie within the rules of their parameters; only growth rates may be negative", {
  model <- demography(c(A = 1, B = 1), migration = island_migration("M"),
                      events = list(growth(0, "A", "gr"), admixture("t", "A", "B", "pA"),
                                    size_change(2, "A", 1)))
  draw <- function(...) {
    simulate_demography(3, model, "smm", sample_size = 2, nloci = 1, progress = FALSE, ...)
  }
  ranges <- list(mutation = c(1, 2), M = c(0, 1), gr = c(-1, 1), t = c(0, 1), pA = c(0, 1))
  refused <- list(
    list(list(mutation = c(-1, 2)), "'mutation' \\(the mutation parameter\\) must be a range c\\(low, high\\) of finite numbers with 0 <= low <= high,"),
    list(list(t = c(-1, 1)), "'t' \\(the time of event 2 \\(admixture\\)\\) must be a range .* with 0 <= low <= high,"),
    list(list(pA = c(0.5, 1.5)), "'pA' \\(the proportion of event 2 \\(admixture\\)\\) must be a range .* with 0 <= low <= high <= 1")
  )
  set.seed(3)
  for (case in refused) {
    before <- .Random.seed
    expect_error(do.call(draw, modifyList(ranges, case[[1]])), case[[2]],
                 class = "tarnwick_error")
    expect_identical(.Random.seed, before)
  }
  # A growth rate drawn by a function may be negative, as from a range.
  set.seed(4)
  drawn <- do.call(draw, modifyList(ranges, list(gr = function(n) rep(-0.5, n))))
  expect_identical(drawn$gr, rep(-0.5, 3))
  expect_error(do.call(draw, modifyList(ranges, list(t = function(n) rep(-0.5, n)))),
               "the function given as 't' must return 3 finite numbers of at least 0",
               class = "tarnwick_error")
})

test_that("print() and plot() take every kind of model; plot() refuses values the model cannot take", {
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  on.exit({
    grDevices::dev.off()
    unlink(file)
  })
  torus <- setNames(rep(1, 12), paste0("d", 1:12))
  models <- list(
    list(demography(c(A = 1)), list()),
    list(demography(c(A = 1, B = 2, C = 0.5), sampled = "A", migration = island_migration(1)),
         list()),
    list(demography(c(A = 1, B = 1, C = 1),
                    events = list(merge_demes(1, "B", "A"), merge_demes(1, "C", "A"),
                                  size_change(1, "A", 3))), list()),
    list(demography(c(A = 1, B = 1), migration = island_migration(1),
                    events = list(size_change(0, "A", 3), admixture(0, "A", "B", 0.3),
                                  migration_change(0, island_migration(2)))), list()),
    list(demography(c(A = "NA1", B = "NB"), migration = island_migration("M"),
                    events = list(size_change("t1", "A", "S1"), growth("t2", "B", "rB"),
                                  admixture("t3", "A", "B", "pA"), merge_demes("t4", "B", "A")),
                    conditions = c("t1 < t2", "t2 < t4")),
         data.frame(NA1 = 1, NB = 2, M = 1, t1 = 0.1, S1 = 0.5, t2 = 0.5, rB = 1, t3 = 0.7,
                    pA = 0.2, t4 = 1)),
    list(demography(torus, migration = stepping_stone("M", c(3, 4))), c(M = 1)),
    list(demography(c(A = 1, B = 1, C = 1),
                    migration = rbind(c("0", "m1", "0"), c("0", "0", "m2"), c("0.5", "0", "0"))),
         list(m1 = 1, m2 = 2)),
    list(demography(c(A = 1), events = list(linear_growth("t0", "A", "lr"),
                                            size_change("t9", "A", 0.2))),
         list(t0 = 0, lr = 1, t9 = 0.5))
  )
  for (case in models) {
    expect_output(print(case[[1]]), "Demographic model of")
    expect_silent(plot(case[[1]], values = case[[2]]))
  }
  split <- demography(c(A = 1, B = 1), events = list(merge_demes("t", "B", "A"),
                                                     size_change("t_s", "B", "s_B")))
  good <- list(t = 1, t_s = 0.5, s_B = 2)
  refused <- list(
    list(list(values = replace(good, "t", -1)),
         "'values' gives parameter 't' \\(the time of event 1 \\(merge_demes\\)\\) the value -1: it must be a finite number of at least 0"),
    list(list(values = replace(good, "s_B", NA_real_)), "parameter 's_B' \\(the size of event 2"),
    list(list(values = replace(good, "t", "1")), "'values' must give parameter 't' one number"),
    list(list(values = data.frame(t = 1:2, t_s = 0.5, s_B = 2)),
         "'values' must give parameter 't' one number"),
    list(list(values = replace(good, "t_s", 2)),
         "with these 'values': event 2 \\(size_change at time 2\\) names deme 'B', which has ended"),
    list(list(values = good, max_time = 0), "'max_time' must be NULL or a finite number above 0"),
    list(list(values = good, max_time = "2"), "'max_time' must be NULL or a finite number above 0")
  )
  for (case in refused) {
    expect_error(do.call(plot, c(list(split), case[[1]])), case[[2]], class = "tarnwick_error")
  }
})

test_that("one scenario table holds an island, a stepping stone and a split", {
  demes <- paste0("d", 1:6)
  ring <- demography(setNames(rep(1, 6), demes), sampled = demes[1:3],
                     migration = stepping_stone("M"))
  split <- demography(c(d1 = 1, d2 = 1, d3 = 1), migration = island_migration(0.5),
                      events = merge_demes("t", "d3", "d1"))
  scenarios <- list(
    island = list(model = "smm", npop = 6, nsampled = 3, sample_size = 4, nloci = 3,
                  mutation = c(1, 4), migration = c(0.5, 2)),
    ring = list(model = "smm", demography = ring, sample_size = 4, nloci = 3,
                mutation = c(1, 4), M = c(0.5, 2)),
    split = list(model = "smm", demography = split, sample_size = 4, nloci = 3,
                 mutation = c(1, 4), t = c(0.1, 1))
  )
  set.seed(12)
  table <- simulate_scenarios(scenarios, 5, progress = FALSE)
  expect_identical(as.vector(table(table$scenario)), c(5L, 5L, 5L))
  # The models' parameters after the island's, before the statistics.
  expect_identical(names(table)[1:6], c("scenario", "mutation", "migration", "M", "t", "tot_nb_all"))
  expect_true(all(is.na(table$M[table$scenario != "ring"])))
  expect_true(all(!is.na(table$t[table$scenario == "split"])))
  # A scenario's rows are those of its own call, on the same stream.
  set.seed(12)
  simulate_island_model(5, "smm", npop = 6, nsampled = 3, sample_size = 4, nloci = 3,
                        progress = FALSE, mutation = c(1, 4), migration = c(0.5, 2))
  alone <- simulate_demography(5, ring, "smm", sample_size = 4, nloci = 3, progress = FALSE,
                               mutation = c(1, 4), M = c(0.5, 2))
  rows <- table[table$scenario == "ring", names(alone)]
  rownames(rows) <- NULL
  expect_equal(as.data.frame(rows), as.data.frame(alone), ignore_attr = TRUE)
  expect_error(simulate_scenarios(list(ring = scenarios$ring[-6]), 2, progress = FALSE),
               "scenario \"ring\" must set 'M'", class = "tarnwick_error")
})

test_that("print and summary describe a demographic model's sample beside an island's", {
  demes <- paste0("d", 1:6)
  ring <- demography(setNames(rep(1, 6), demes), sampled = demes[1:3],
                     migration = stepping_stone("M"))
  scenarios <- list(
    island = list(model = "smm", npop = 6, nsampled = 3, sample_size = 4, nloci = 3,
                  mutation = c(1, 4), migration = c(0.5, 2)),
    ring = list(model = "iam", demography = ring, sample_size = 4, nloci = 3,
                mutation = c(1, 4), M = c(0.5, 2))
  )
  set.seed(13)
  table <- simulate_scenarios(scenarios, 2, progress = FALSE)
  described <- c(
    "  scenario island (2 rows): model smm, exact rule; 6 demes, 3 sampled, 3 loci, 4 gene copies per deme and locus",
    "    prior: mutation uniform [1, 4]; migration uniform [0.5, 2]",
    "  scenario ring (2 rows): model iam, exact rule; demographic model of 6 demes, 3 sampled, 3 loci, 4 gene copies per deme and locus",
    "    prior: mutation uniform [1, 4]; M uniform [0.5, 2]")
  expect_identical(capture.output(print(table))[2:5], described)
  expect_identical(summary(table)$description, described)
  # A table of simulate_demography() alone, with gaps: the model's demes.
  set.seed(13)
  alone <- simulate_demography(1, ring, "smm", sample_size = cbind(c(d1 = 5, d2 = 0, d3 = 2), 6),
                               progress = FALSE, mutation = c(1, 4), M = c(0.5, 2))
  expect_identical(capture.output(print(alone))[2], paste0(
    "  model smm, exact rule; demographic model of 6 demes, 3 sampled, 2 loci, ",
    "2 to 6 gene copies per deme and locus"))
})

test_that("a demography table goes through abc_input(), posterior_summary() and predictive_check()", {
  skip_if_not_installed("abc")
  model <- demography(c(A = 1, B = 1), migration = island_migration(1),
                      events = merge_demes("t", "B", "A"))
  set.seed(31)
  table <- simulate_demography(600, model, "smm", sample_size = 8, nloci = 8, progress = FALSE,
                               mutation = c(0.5, 4), t = c(0.05, 2))
  observed <- simulate_demography(data.frame(mutation = 2, t = 0.5), model, "smm",
                                  sample_size = 8, nloci = 8, progress = FALSE)
  input <- suppressMessages(abc_input(table, observed))
  # The model's parameter is a parameter of the table, not a statistic.
  expect_identical(colnames(input$param), c("mutation", "t"))
  expect_false("t" %in% colnames(input$sumstat))
  expect_identical(summary(table)$columns$kind[1:2], c("parameter", "parameter"))
  fit <- abc::abc(input$target, input$param, input$sumstat, tol = 0.1, method = "rejection")
  posterior <- posterior_summary(fit, input)
  check <- predictive_check(posterior, nsim = 50, progress = FALSE, alpha = 0.5)
  expect_identical(nrow(check$simulated), 50L)
  expect_true(all(c("mutation", "t") %in% names(check$simulated)))
})

test_that("chunks, clusters and files work as for simulate_island_model()", {
  model <- demography(c(A = 1, B = 0.5), migration = island_migration("M"),
                      events = size_change("t", "A", 0.1))
  prior <- data.frame(mutation = c(1, 2, 3, 4), M = c(0.5, 1, 2, 4), t = c(0.1, 0.2, 0.3, 0.4))
  run <- function(...) {
    set.seed(77)
    simulate_demography(prior, model, "smm", sample_size = c(A = 3, B = 2), nloci = 2,
                        progress = FALSE, ...)
  }
  one <- run()
  expect_identical(run(chunks = 3), one)
  expect_identical(run(cl = 2, chunks = 2), run(cl = 2, chunks = 2))
  dir <- tempfile()
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  written <- run(dir = dir)
  expect_identical(written, one)
  lines <- readLines(file.path(dir, "prior_val.in"))
  expect_identical(as.numeric(strsplit(lines[3], " ")[[1]]), c(3, 2, 0.3))
  expect_length(readLines(file.path(dir, "sim_stats.out")), 5L)
})
