# Demes export and import: absolute units through a reference size N, and
# back to the same model.

skip_if_not_installed("yaml")

test_that("a model written as Demes and read back is the same model, table for table", {
  rates <- matrix(c(0, 1, 0,
                    0.5, 0, 0,
                    0, 2, 0), 3, byrow = TRUE)
  later <- matrix(c(0, 4, 0,
                    4, 0, 0,
                    0, 0, 0), 3, byrow = TRUE)
  model <- demography(c(A = 1, B = 0.5, C = 2), sampled = c("A", "B", "C"), migration = rates,
                      events = list(size_change(0.25, "B", 0.125), admixture(0.375, "A", "C", 0.25),
                                    merge_demes(0.75, "C", "B"), migration_change(0.5, later),
                                    linear_growth(0.125, "A", 2), size_change(0.375, "A", 0.5)))
  file <- tempfile(fileext = ".yaml")
  on.exit(unlink(file))
  # N a power of two, so that every time, size and rate converts exactly.
  write_demes(model, file, N = 1024)
  back <- read_demes(file, N = 1024)
  expect_identical(back$demes, model$demes)
  expect_identical(back$sampled, model$sampled)
  expect_identical(write_demes(back, NULL, N = 1024), paste0(readLines(file), "\n", collapse = ""))
  set.seed(5)
  original <- simulate_demography(data.frame(mutation = c(1, 3)), model, "smm", sample_size = 4,
                                  nloci = 3, progress = FALSE)
  set.seed(5)
  imported <- simulate_demography(data.frame(mutation = c(1, 3)), back, "smm", sample_size = 4,
                                  nloci = 3, progress = FALSE)
  expect_identical(as.data.frame(imported), as.data.frame(original))
})

test_that("a Demes file of a split in years, with growth, migration intervals and a pulse, converts", {
  file <- tempfile(fileext = ".yaml")
  on.exit(unlink(file))
  writeLines(c(
    "time_units: years",
    "generation_time: 25",
    "demes:",
    "  - name: anc",
    "    epochs:",
    "      - {end_time: 50000, start_size: 2000}",
    "  - name: X",
    "    ancestors: [anc]",
    "    start_time: 50000",
    "    epochs:",
    "      - {end_time: 0, start_size: 500, end_size: 4000, size_function: exponential}",
    "  - name: Y",
    "    ancestors: [anc]",
    "    start_time: 50000",
    "    epochs:",
    "      - {end_time: 10000, start_size: 1000}",
    "      - {end_time: 0, start_size: 100}",
    "migrations:",
    "  - {source: Y, dest: X, rate: 0.0005, start_time: 25000, end_time: 0}",
    "  - {demes: [X, Y], rate: 0.0001, start_time: 50000, end_time: 25000}",
    "pulses:",
    "  - {sources: [X], dest: Y, proportions: [0.2], time: 5000}"), file)
  model <- read_demes(file, N = 1000)
  # Times: years / 25 / 4000; sizes / 1000; rates x 4000.
  expect_identical(model$sampled, c("X", "Y"))
  expect_equal(unlist(model$sizes), c(anc = 2, X = 4, Y = 0.1))
  printed <- capture.output(print(model))
  at <- function(time) grep(sprintf("at time %s:", time), printed, value = TRUE)
  expect_match(at("0.1"), "size_change: deme Y takes size 1")          # 10000 years
  expect_match(at("0.05"), "admixture: each lineage of Y moves to X with probability 0.2")
  expect_match(at("0.5"), "merge_demes: lineages of X move to anc", all = FALSE)
  expect_match(at("0.5"), "merge_demes: lineages of Y move to anc", all = FALSE)
  grow <- Filter(function(e) e$type == "growth", model$events)[[1]]
  expect_equal(grow$rate, log(4000 / 500) / 0.5)
  expect_identical(grow$time, 0)
  # X takes migrants from Y until 25000 years (time 0.25): lineages of X go
  # to Y at 4N m = 2; then both ways at 0.4.
  expect_equal(unname(model$migration["X", "Y"]), 2)
  expect_equal(unname(model$migration["Y", "X"]), 0)
  # At the split (time 0.5) only the rates of X and Y, which end there,
  # change: no new matrix.
  change <- Filter(function(e) e$type == "migration_change", model$events)
  expect_equal(vapply(change, function(e) e$time, 0), 0.25)
  expect_equal(unname(change[[1]]$migration[c("X", "Y"), c("Y", "X")]), diag(0.4, 2))
})

test_that("a linear epoch reads as linear growth from its end, and needs a start", {
  lines <- c(
    "demes:",
    "  - name: X",
    "    epochs:",
    "      - {end_time: 2000, start_size: 1000}",
    "      - {end_time: 0, start_size: 200, end_size: 1000, size_function: linear}")
  model <- read_demes(textConnection(lines), N = 1000)
  # From 200 at 2000 generations (time 0.5) to 1000 today: 1.6 N per unit.
  expect_equal(unlist(model$sizes), c(X = 1))
  printed <- capture.output(print(model))
  expect_match(printed, "at time 0: linear_growth: deme X grows by 1.6", all = FALSE)
  expect_match(printed, "at time 0.5: size_change: deme X takes size 1$", all = FALSE)
  open_ended <- c("demes:", "  - name: X", "    epochs:",
                  "      - {end_time: 0, start_size: 200, end_size: 1000, size_function: linear}")
  expect_error(read_demes(textConnection(open_ended), N = 1000),
               "lets the size of deme 'X' change in an epoch with no start",
               class = "tarnwick_error")
  other <- sub("linear", "sigmoid", lines)
  expect_error(read_demes(textConnection(other), N = 1000),
               "has a sigmoid epoch in deme 'X'; only constant, exponential and linear ones convert",
               class = "tarnwick_error")
})

test_that("writing Demes needs every parameter's value and a size that is constant at the start", {
  model <- demography(c(A = 1, B = 1), migration = island_migration("M"),
                      events = merge_demes("t", "B", "A"))
  expect_error(write_demes(model, NULL, N = 100, values = list(M = 1)),
               "'values' must give parameter 't' of the model a value", class = "tarnwick_error")
  text <- write_demes(model, NULL, N = 100, values = list(M = 1, t = 0.5))
  expect_match(text, "start_time: 200", fixed = TRUE)
  grows <- demography(c(A = 1), events = growth(0.1, "A", 1))
  expect_error(write_demes(grows, NULL, N = 100), "deme 'A' grows in its oldest epoch",
               class = "tarnwick_error")
  expect_error(write_demes(model, NULL, N = -1, values = list(M = 1, t = 1)),
               "'N' must be a finite number above 0", class = "tarnwick_error")
})

test_that("a mutation rate sets N from theta, goes in the file and comes back as theta", {
  model <- demography(c(A = 1, B = 0.5), migration = island_migration("M"),
                      events = merge_demes("t", "B", "A"))
  # theta 2 and mu 5e-4 give N = 1000: the split at t = 0.2 is 800
  # generations ago, B holds 500 individuals and M = 4 becomes 1e-3.
  estimates <- data.frame(mutation = 2, M = 4, t = 0.2)
  derived <- write_demes(model, NULL, values = estimates, mutation_rate = 5e-4)
  expect_identical(derived, write_demes(model, NULL, N = 1000, values = estimates,
                                        mutation_rate = 5e-4))
  graph <- yaml::yaml.load(derived)
  expect_equal(graph$demes[[2]]$start_time, 800)
  expect_equal(graph$demes[[2]]$epochs[[1]]$start_size, 500)
  expect_equal(graph$migrations[[1]]$rate, 1e-3)
  expect_identical(graph$metadata$tarnwick$mutation_rate, 5e-4)
  expect_equal(attr(read_demes(textConnection(derived), N = 1000), "theta"), 2)
  expect_equal(attr(read_demes(textConnection(derived), N = 500), "theta"), 1)
  expect_equal(attr(read_demes(textConnection(derived), N = 1000, mutation_rate = 1e-3), "theta"), 4)
  without <- write_demes(model, NULL, N = 1000, values = estimates)
  expect_null(attr(read_demes(textConnection(without), N = 1000), "theta"))

  refused <- list(
    list(args = list(values = estimates), message = "give the reference size 'N', or 'mutation_rate'"),
    list(args = list(values = estimates[c("M", "t")], mutation_rate = 5e-4),
         message = "give the reference size 'N', or 'mutation_rate'"),
    list(args = list(N = 999, values = estimates, mutation_rate = 5e-4),
         message = "disagree: 4 N mu = 1.998, but theta = 2"),
    list(args = list(values = estimates, mutation_rate = -1),
         message = "'mutation_rate' must be a finite number above 0"),
    list(args = list(values = transform(estimates, mutation = NA), mutation_rate = 5e-4),
         message = "'values' must give the mutation parameter 'mutation' (theta) one number above 0"))
  for (case in refused) {
    expect_error(do.call(write_demes, c(list(model, NULL), case$args)), case$message, fixed = TRUE,
                 class = "tarnwick_error")
  }
})

test_that("plot() draws a model without error and asks for the values of its parameters", {
  model <- demography(c(A = 1, B = 0.2, C = 1), migration = stepping_stone(1, "line"),
                      events = list(growth(0, "B", 2), size_change(0.5, "B", 1),
                                    admixture(0.3, "A", "C", 0.4), merge_demes(1, "C", "B")))
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  on.exit({
    grDevices::dev.off()
    unlink(file)
  })
  expect_invisible(plot(model))
  expect_error(plot(demography(c(A = 1), events = size_change("t", "A", 2))),
               "'values' must give parameter 't'", class = "tarnwick_error")
})

test_that("a split of 2,000 generations converts by hand, in generations or in years of 25", {
  # 1e4 and 2.5e1 are numbers in YAML 1.2, as Demes is, but text in YAML 1.1.
  split <- function(units, times, size) c(
    sprintf("time_units: %s", units),
    if (units == "years") "generation_time: 2.5e1",
    "demes:",
    "  - name: anc",
    sprintf("    epochs: [{start_size: %s, end_time: %s}]", size, times),
    "  - name: A",
    "    ancestors: [anc]",
    sprintf("    start_time: %s", times),
    "    epochs: [{start_size: 10000}]",
    "  - name: B",
    "    ancestors: [anc]",
    "    epochs: [{start_size: 2500}]",
    "migrations:",
    "  - {demes: [A, B], rate: 1e-3}")
  for (file in list(split("generations", 2000, "10000"), split("years", 50000, "1e4"))) {
    model <- read_demes(textConnection(file), N = 10000)
    # 2000 / (4 x 10000) = 0.05; M = 4 x 10000 x 1e-3 = 40; B starts where
    # its one ancestor ends, though it gives no start_time.
    expect_identical(model$sampled, c("A", "B"))
    expect_equal(unlist(model$sizes), c(anc = 1, A = 1, B = 0.25))
    expect_equal(model$migration[c("A", "B"), c("B", "A")], diag(40, 2),
                 ignore_attr = TRUE)
    merges <- Filter(function(e) e$type == "merge_demes", model$events)
    expect_equal(vapply(merges, function(e) e$time, 0), c(0.05, 0.05))
    expect_identical(vapply(merges, function(e) e$from, ""), c("A", "B"))
  }
})

test_that("a migration without times lasts while its demes exist, and defaults apply per deme", {
  lines <- c(
    "time_units: generations",
    "defaults:",
    "  epoch: {start_size: 1000}",
    "demes:",
    "  - name: A",
    "    epochs: [{}]",
    "  - name: B",
    "    defaults:",
    "      epoch: {start_size: 250}",
    "    epochs: [{end_time: 1000}]",
    "  - name: C",
    "    ancestors: [A]",
    "    start_time: 2000",
    "    epochs: [{end_time: 500}, {start_size: 500}]",
    "migrations:",
    "  - {demes: [A, B], rate: 1e-3}",
    "  - {source: C, dest: A, rate: 1e-3}")
  model <- read_demes(textConnection(lines), N = 1000)
  # B lives from the deme's start (.inf) to 1000 generations ago (time
  # 0.25), C from 2000 generations ago (0.5) to now.
  expect_identical(model$sampled, c("A", "C"))
  expect_equal(unlist(model$sizes), c(A = 1, B = 0.25, C = 0.5))
  expect_equal(model$migration, matrix(c(0, 0, 4, 0, 0, 0, 0, 0, 0), 3, byrow = TRUE),
               ignore_attr = TRUE)
  # When C ends (time 0.5) only its own rates change: no new matrix.
  change <- Filter(function(e) e$type == "migration_change", model$events)
  expect_equal(vapply(change, function(e) e$time, 0), 0.25)
  expect_equal(change[[1]]$migration, matrix(c(0, 4, 4, 4, 0, 0, 0, 0, 0), 3, byrow = TRUE),
               ignore_attr = TRUE)
  sizes <- Filter(function(e) e$type == "size_change" && e$deme == "C", model$events)
  expect_equal(vapply(sizes, function(e) e$size, 0), 1)
})

test_that("pulses at one time apply back in time from the last listed, and are written so", {
  lines <- c(
    "time_units: generations",
    "demes:",
    "  - name: R",
    "    epochs: [{start_size: 1000, end_time: 4000}]",
    "  - {name: A, ancestors: [R], start_time: 4000, epochs: [{start_size: 1000}]}",
    "  - {name: B, ancestors: [R], start_time: 4000, epochs: [{start_size: 1000}]}",
    "  - {name: C, ancestors: [R], start_time: 4000, epochs: [{start_size: 1000}]}",
    "pulses:",
    "  - {sources: [A, B], dest: C, proportions: [0.25, 0.5], time: 100}",
    "  - {sources: [C], dest: A, proportions: [0.5], time: 100}")
  model <- read_demes(textConnection(lines), N = 1000)
  # Forwards, C first takes migrants from A and B, then A from C; going
  # back, lineages of A that move to C may go on to A or B.
  pulses <- Filter(function(e) e$type == "admixture", model$events)
  expect_identical(vapply(pulses, function(e) paste(e$from, e$to), ""),
                   c("A C", "C A", "C B"))
  expect_equal(vapply(pulses, function(e) e$proportion, 0), c(0.5, 0.25, 0.5 / 0.75))
  text <- write_demes(model, NULL, N = 1000)
  again <- read_demes(textConnection(text), N = 1000)
  expect_identical(again$events, model$events)
  graph <- yaml::yaml.load(text)
  expect_identical(vapply(graph$pulses, function(p) paste(p$dest, p$sources), ""),
                   c("C B", "C A", "A C"))
})

test_that("a deme of several ancestors is written with its ancestors and proportions, after them", {
  # X is listed before the demes it comes from; at time 0.5 a quarter of its
  # lineages go to A, then half the rest to C, and the others to B.
  model <- demography(c(X = 1, A = 1, B = 0.5, C = 2), sampled = c("C", "X"),
                      migration = island_migration(1),
                      events = list(admixture(0.5, "X", "A", 0.25), admixture(0.5, "X", "C", 0.5),
                                    merge_demes(0.5, "X", "B"), merge_demes(1, "A", "B"),
                                    merge_demes(2, "C", "B")))
  file <- tempfile(fileext = ".yaml")
  on.exit(unlink(file))
  write_demes(model, file, N = 1024)
  graph <- yaml::read_yaml(file)
  expect_identical(vapply(graph$demes, function(d) d$name, ""), c("B", "A", "C", "X"))
  x <- graph$demes[[4]]
  expect_identical(unlist(x$ancestors), c("A", "C", "B"))
  expect_identical(unlist(x$proportions), c(0.25, 0.375, 0.375))
  expect_identical(x$start_time, 0.5 * 4 * 1024)
  expect_null(graph$pulses)
  # Read back: the same demes in the same order, the same sampled ones (A
  # and B exist at time 0 but are not sampled), the same table.
  back <- read_demes(file, N = 1024)
  expect_identical(back$demes, model$demes)
  expect_identical(back$sampled, model$sampled)
  expect_identical(write_demes(back, NULL, N = 1024), paste0(readLines(file), "\n", collapse = ""))
  tables <- lapply(list(model, back), function(m) {
    set.seed(11)
    as.data.frame(simulate_demography(data.frame(mutation = 2), m, "smm", sample_size = 4,
                                      nloci = 3, progress = FALSE))
  })
  expect_identical(tables[[2]], tables[[1]])
  # Another file's demes at time 0 are all sampled, unless told otherwise.
  plain <- sub("metadata:", "other:", readLines(file))
  expect_identical(read_demes(textConnection(plain), N = 1024)$sampled, c("B", "A", "C", "X"))
  expect_identical(read_demes(textConnection(plain), N = 1024, sampled = "X")$sampled, "X")
})

test_that("what Demes allows but a model cannot hold, and broken files, are refused by name", {
  base <- c("time_units: generations",
            "demes:",
            "  - name: R",
            "    epochs: [{start_size: 100, end_time: 100}]",
            "  - name: A",
            "    ancestors: [R]",
            "    epochs: [{start_size: 100}]")
  cases <- list(
    list(sub("start_size: 100}]$", "start_size: 100, selfing_rate: 0.1}]", base),
         "gives deme 'A' a selfing_rate of 0.1; the demes of this package reproduce without"),
    list(sub("start_size: 100}]$", "start_size: 100, cloning_rate: 1}]", base),
         "gives deme 'A' a cloning_rate of 1"),
    list(c(base, "  - {name: B, ancestors: [R, A], proportions: [0.5, 0.5],",
           "     epochs: [{start_size: 1}]}"),
         "gives deme 'B' several ancestors but no start_time"),
    list(sub("ancestors: \\[R\\]", "ancestors: [Q]", base), "gives deme 'A' an unknown ancestor 'Q'"),
    list(c(base, "migrations: [{source: R, dest: Z, rate: 0.1}]"),
         "has a migration of an unknown deme 'Z'"),
    list(c(base, "pulses: [{sources: [R], dest: A, proportions: [0.1, 0.2], time: 50}]"),
         "gives a pulse into deme 'A' 1 sources and 2 proportions"),
    list(c(base, "pulses: [{sources: [R], dest: A, proportions: [0.1]}]"),
         "gives a pulse into deme 'A' no time"),
    list(c(base, "  - epochs: [{start_size: 1}]"), "gives deme 3 no name"),
    list(c("time_units: years", "generation_time: -25", base[-1]),
         "counts time in years but gives no generation_time above 0"),
    list(c("time_units: years", base[-1]),
         "counts time in years but gives no generation_time above 0"),
    list("just: [text, not, a, model]", "has no demes"),
    list(character(), "has no demes"),
    list(c("demes: [a", "b: {"), "'file' could not be read as YAML"))
  for (case in cases) {
    expect_error(read_demes(textConnection(case[[1]]), N = 100), case[[2]], fixed = TRUE,
                 class = "tarnwick_error")
  }
  expect_error(read_demes(textConnection(base), N = 100, sampled = "R"),
               "'sampled' names deme 'R', which is not in the Demes graph or does not exist",
               class = "tarnwick_error")
  expect_error(read_demes(file.path(tempdir(), "no-such-model.yaml"), N = 100),
               "'file' must name an existing Demes file; there is no file", class = "tarnwick_error")
})

test_that("writing Demes leaves an existing file alone unless asked to replace it", {
  model <- demography(c("deme één" = 1, yes = 0.5, "null" = 1e-6),
                      migration = island_migration(1e-8))
  file <- tempfile(fileext = ".yaml")
  on.exit(unlink(file))
  writeLines("kept", file)
  expect_error(write_demes(model, file, N = 1e6),
               "exists already: give overwrite = TRUE to replace it", class = "tarnwick_error")
  expect_identical(readLines(file), "kept")
  write_demes(model, file, N = 1e6, overwrite = TRUE)
  back <- read_demes(file, N = 1e6)
  expect_identical(back$demes, model$demes)
  expect_equal(unlist(back$sizes), unlist(model$sizes))
  expect_equal(back$resolved_migration, model$resolved_migration)
  expect_error(write_demes(model, tempdir(), N = 10), "is a directory", class = "tarnwick_error")
  # A connection is written to as it stands.
  text <- character()
  con <- textConnection("text", "w", local = TRUE)
  write_demes(model, con, N = 1e6)
  close(con)
  expect_identical(paste0(text, "\n", collapse = ""), write_demes(model, NULL, N = 1e6))
})

test_that("an island, a ring and a matrix of equal rates keep their kind through Demes", {
  sizes <- c(A = 1, B = 0.5, C = 2)
  models <- list(
    island = demography(sizes, migration = island_migration(1.5)),
    ring = demography(sizes, migration = stepping_stone(1.5, "ring")),
    equal = demography(sizes, migration = matrix(0.75, 3, 3) * (1 - diag(3))),
    later = demography(sizes, migration = matrix(c(0, 1, 0, 0, 0, 2, 3, 0, 0), 3),
                       events = list(migration_change(0.25, island_migration(2)),
                                     merge_demes(0.5, "C", "A"),
                                     migration_change(1, island_migration(2)))))
  for (name in names(models)) {
    model <- models[[name]]
    text <- write_demes(model, NULL, N = 1024)
    back <- read_demes(textConnection(text), N = 1024)
    kinds <- function(m) {
      c(m$resolved_migration$kind, vapply(Filter(function(e) e$type == "migration_change",
                                                 m$events), function(e) e$resolved$kind, ""))
    }
    expect_identical(kinds(back) == "island", kinds(model) == "island", label = name)
    expect_identical(write_demes(back, NULL, N = 1024), text, label = name)
    tables <- lapply(list(model, back), function(m) {
      set.seed(7)
      as.data.frame(simulate_demography(data.frame(mutation = 2), m, "smm", sample_size = 4,
                                        nloci = 3, progress = FALSE))
    })
    expect_identical(tables[[2]], tables[[1]], label = name)
  }
  # Another tool's symmetric migration among all demes is an island.
  other <- c("time_units: generations", "demes:",
             "  - {name: A, epochs: [{start_size: 1000}]}",
             "  - {name: B, epochs: [{start_size: 1000}]}",
             "  - {name: C, epochs: [{start_size: 1000}]}",
             "migrations: [{demes: [A, B, C], rate: 0.00025}]")
  model <- read_demes(textConnection(other), N = 1000)
  expect_identical(model$resolved_migration$kind, "island")
  expect_equal(model$resolved_migration$rate, 2)
})

test_that("a Demes file that breaks the standard's rules is refused, naming the epoch, deme or pulse", {
  base <- c("time_units: generations",
            "demes:",
            "  - name: R",
            "    epochs: [{start_size: 1000, end_time: 4000}]",
            "  - {name: A, ancestors: [R], start_time: 4000, epochs: [{start_size: 1000}]}",
            "  - {name: B, ancestors: [R], start_time: 4000, epochs: [{start_size: 1000}]}")
  one <- function(epochs) c("demes:", "  - name: A", sprintf("    epochs: [%s]", epochs))
  cases <- list(
    list(one("{start_size: 10}, {start_size: 100}"),
         "gives epoch 1 of deme 'A' no end_time (only the last epoch may leave it out)"),
    list(one("{start_size: 10, end_time: 10}, {start_size: 100, end_time: 100}, {start_size: 5}"),
         "gives epoch 2 of deme 'A' an end_time of 100, which must be at least 0 and below"),
    list(one("{start_size: 10, end_size: 100, size_function: constant}"),
         "gives epoch 1 of deme 'A' a constant size_function but two sizes"),
    list(one("{start_size: ten}"), "gives epoch 1 of deme 'A' a start_size that is not a number"),
    list(append(one("{start_size: 10}"), "    start_time: 50", after = 2),
         "gives deme 'A' a start_time but no ancestors"),
    list(c(base, "migrations: [{source: A, dest: B}]"),
         "gives the migration of 'A' and 'B' a rate of none: a migration needs one between 0 and 1"),
    list(c(base, "migrations: [{demes: [A, B], rate: 1.5}]"),
         "gives the migration of 'A' and 'B' a rate of 1.5"),
    list(c(base, "pulses: [{sources: [A, R], dest: B, proportions: [0.7, 0.6], time: 10}]"),
         "gives a pulse into deme 'B' proportions 0.7, 0.6: each between 0 and 1, adding up to at"),
    list(c(base, "pulses: [{sources: [Q], dest: B, proportions: [0.5], time: 10}]"),
         "has a pulse of an unknown deme 'Q'"),
    list(c(base, paste0("  - {name: X, ancestors: [A, B], proportions: [0.2, 0.2], ",
                        "start_time: 100, epochs: [{start_size: 1}]}")),
         "gives deme 'X' 2 ancestors and proportions 0.2, 0.2: one each, adding up to 1"),
    list(c(base, paste0("  - {name: X, ancestors: [A, B], proportions: [1], ",
                        "start_time: 100, epochs: [{start_size: 1}]}")),
         "gives deme 'X' 2 ancestors and proportions 1: one each"))
  for (case in cases) {
    expect_error(read_demes(textConnection(case[[1]]), N = 100), case[[2]], fixed = TRUE,
                 class = "tarnwick_error")
  }
})
