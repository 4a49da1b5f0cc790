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
  change <- Filter(function(e) e$type == "migration_change", model$events)
  expect_equal(vapply(change, function(e) e$time, 0), c(0.25, 0.5))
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
