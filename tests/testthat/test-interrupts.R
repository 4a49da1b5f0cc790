# Ctrl-C: a child R process runs a simulation that would take far longer than
# the test, receives SIGINT once it is computing, and must catch it as an
# ordinary R interrupt and go on to run a second simulation. The deadlines
# only bound a hang; how soon the child answered is reported, not asserted.

interrupt_child_script <- function(run) {
  # Runs far beyond the bound on the expected work of one genealogy are what
  # these tests interrupt, so the bound is lifted.
  c("suppressMessages(library(Tarnwick))",
    "options(tarnwick.max_events = Inf)",
    "result_file <- Sys.getenv('TARNWICK_RESULT')",
    "pid_file <- Sys.getenv('TARNWICK_PID')",
    "writeLines(as.character(Sys.getpid()), paste0(pid_file, '.tmp'))",
    "file.rename(paste0(pid_file, '.tmp'), pid_file)",
    "outcome <- tryCatch({",
    run,
    "  'finished'",
    "}, interrupt = function(e) 'interrupted')",
    "caught <- format(as.numeric(Sys.time()), digits = 15)",
    "second <- simulate_island_model(data.frame(mutation = 1, migration = 1), 'iam', 3, 2, 2, 2)",
    "writeLines(c(outcome, caught, nrow(second)), paste0(result_file, '.tmp'))",
    "file.rename(paste0(result_file, '.tmp'), result_file)")
}

wait_for_file <- function(path, seconds) {
  deadline <- Sys.time() + seconds
  while (!file.exists(path) && Sys.time() < deadline) Sys.sleep(0.05)
  file.exists(path)
}

# The CPU time the process has used, in seconds (utime + stime of
# /proc/<pid>/stat); NA where there is no /proc.
interrupt_cpu_seconds <- function(pid) {
  path <- sprintf("/proc/%d/stat", pid)
  if (!file.exists(path)) return(NA_real_)
  stat <- tryCatch(readLines(path, warn = FALSE), error = function(e) character())
  if (length(stat) == 0L) return(NA_real_)
  # After the command name in parentheses come the state (field 3), ...,
  # utime and stime (fields 14 and 15), in clock ticks.
  fields <- strsplit(sub("^.*\\) ", "", stat), " ", fixed = TRUE)[[1L]]
  sum(as.numeric(fields[12:13])) / interrupt_clock_ticks()
}

interrupt_clock_ticks <- function() {
  ticks <- suppressWarnings(as.numeric(system("getconf CLK_TCK", intern = TRUE)))
  if (length(ticks) == 1L && !is.na(ticks) && ticks > 0) ticks else 100
}

# Runs `run` (lines of R code) in a child and interrupts it once it is deep
# in the simulation: once it has computed for half a second of CPU time after
# writing its pid, far more than the R code before the native call takes, so
# the signal reaches the native code however loaded the machine is. Returns
# what the child reported. `wall_seconds`, for a child whose work is done by
# other processes (its workers), waits that long instead.
interrupt_child <- function(run, wall_seconds = NULL) {
  dir <- tempfile("interrupt-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  script <- file.path(dir, "child.R")
  writeLines(interrupt_child_script(run), script)
  pid_file <- file.path(dir, "pid")
  result_file <- file.path(dir, "result")
  rscript <- file.path(R.home("bin"), "Rscript")
  system2(rscript, c("--vanilla", shQuote(script)), wait = FALSE, stdout = FALSE,
          stderr = FALSE,
          env = c(sprintf("R_LIBS=%s", shQuote(paste(.libPaths(), collapse = ":"))),
                  sprintf("TARNWICK_PID=%s", shQuote(pid_file)),
                  sprintf("TARNWICK_RESULT=%s", shQuote(result_file))))
  if (!wait_for_file(pid_file, 60)) return(NULL)
  pid <- as.integer(readLines(pid_file))  # complete: the child renames it into place
  on.exit(if (!file.exists(result_file)) tools::pskill(pid, tools::SIGKILL), add = TRUE,
          after = FALSE)
  started <- interrupt_cpu_seconds(pid)
  if (!is.null(wall_seconds)) {
    Sys.sleep(wall_seconds)
  } else if (is.na(started)) {
    Sys.sleep(0.7)  # no /proc: a wall-clock wait instead
  } else {
    deadline <- Sys.time() + 60
    # NA once the child is gone: what it left says why.
    while (isTRUE(interrupt_cpu_seconds(pid) < started + 0.5) && Sys.time() < deadline) {
      Sys.sleep(0.01)
    }
  }
  sent <- as.numeric(Sys.time())
  tools::pskill(pid, tools::SIGINT)
  if (!wait_for_file(result_file, 30)) return(list(outcome = "no answer"))
  lines <- readLines(result_file)
  list(outcome = lines[1], seconds = as.numeric(lines[2]) - sent, second_rows = lines[3])
}

test_that("Ctrl-C stops the engine inside one long genealogy, and R goes on", {
  skip_on_os("windows")
  # Two genes in different demes of two billion: hours of migrations.
  child <- interrupt_child(c(
    "simulate_island_model(data.frame(mutation = 1, migration = 1), 'iam', npop = 2e9,",
    "                      nsampled = 2, sample_size = c(1, 1), nloci = 1)"))
  expect_false(is.null(child), label = "the child started")
  expect_identical(child$outcome, "interrupted")
  expect_identical(child$second_rows, "1")
  message(sprintf("the engine answered Ctrl-C after %.3f s", child$seconds))
})

test_that("Ctrl-C stops a long table between its loci", {
  skip_on_os("windows")
  child <- interrupt_child(c(
    "simulate_island_model(1e6, 'smm', 10, 5, 10, 10, progress = FALSE,",
    "                      mutation = c(0.1, 2), migration = c(0.5, 5))"))
  expect_identical(child$outcome, "interrupted")
  expect_identical(child$second_rows, "1")
  message(sprintf("the chunked table answered Ctrl-C after %.3f s", child$seconds))
})

test_that("Ctrl-C stops the binary-marker routine inside one long genealogy", {
  skip_on_os("windows")
  # Demes of a billion: a billion migrations before two lineages coalesce.
  child <- interrupt_child(c(
    "simulate_coalescent_tree(npop = 2, deme_size = 1e9, migration = 1, mutation = 0.1,",
    "                         nsampled = 2, sample_size = 1, nrep = 10)"))
  expect_identical(child$outcome, "interrupted")
  expect_identical(child$second_rows, "1")
  message(sprintf("the binary-marker routine answered Ctrl-C after %.3f s", child$seconds))
})

test_that("Ctrl-C stops the island routine inside one long genealogy, with its message", {
  skip_on_os("windows")
  # A migration parameter of 10^8: that many migrations for each coalescence.
  child <- interrupt_child(c(
    "work <- tempfile(); dir.create(work); setwd(work)",
    "writeLines(c('1 1e8', '1 1e8'), 'prior_val.in')",
    "printed <- capture.output(invisible(.C('SimulateIslandModel', 2L, 0L, 10L, 1L, 2L, 5L,",
    "                             PACKAGE = 'Tarnwick')))",
    "stopifnot(identical(readLines('sim_stats.out'), Tarnwick:::format_stats_table(",
    "  matrix(numeric(), 0, 9))))",
    "if (identical(printed, paste('SimulateIslandModel: interrupted by the user... the run was',",
    "                             'interrupted; sim_stats.out keeps the lines written before')))",
    "  Tarnwick:::signal_interrupt()"))
  expect_identical(child$outcome, "interrupted")
  expect_identical(child$second_rows, "1")
  message(sprintf("the island routine answered Ctrl-C after %.3f s", child$seconds))
})

test_that("Ctrl-C stops a table on local workers the call started, and R goes on", {
  skip_on_os("windows")
  # Every chunk a minute of migrations: the workers are deep in a genealogy.
  child <- interrupt_child(c(
    "simulate_island_model(64, 'smm', 10, 5, 10, 10, progress = FALSE, cl = 2, chunks = 4,",
    "                      mutation = c(0.1, 2), migration = c(1e5, 1e5))"), wall_seconds = 4)
  expect_identical(child$outcome, "interrupted")
  expect_identical(child$second_rows, "1")
  message(sprintf("the table on 2 local workers answered Ctrl-C after %.3f s", child$seconds))
})

# R checks the limits of setTimeLimit() where a run asks for Ctrl-C. A limit
# reached in the middle of a run must be the error R raises for it, as for R
# code, so that tryCatch(error = ) (and timeouts built on it) catch it; the
# same limit reached again in the next run as well.
test_that("a time limit reached inside a long genealogy is R's error for it, run after run", {
  old <- options(tarnwick.max_events = Inf)
  on.exit(options(old), add = TRUE)
  # Rare migration along a ring, with a size change: minutes of events.
  ring <- demography(setNames(rep(1, 30), paste0("d", 1:30)), sampled = paste0("d", 1:5),
                     migration = stepping_stone(0.001, "ring"),
                     events = size_change(0.1, "d1", 0.5))
  runs <- list(
    engine = quote(simulate_island_model(data.frame(mutation = 1, migration = 1), "iam",
                                         npop = 2e9, nsampled = 2, sample_size = c(1, 1),
                                         nloci = 1, progress = FALSE)),
    demography = quote(simulate_demography(data.frame(mutation = rep(1, 50)), ring, "smm",
                                           sample_size = 200, nloci = 5000,
                                           progress = FALSE)),
    routine = quote(simulate_coalescent_tree(npop = 2, deme_size = 1e9, migration = 1,
                                             mutation = 0.1, nsampled = 2, sample_size = 1,
                                             nrep = 10)))
  for (name in names(runs)) {
    for (attempt in 1:2) {
      outcome <- tryCatch({
        setTimeLimit(elapsed = 1, transient = TRUE)
        eval(runs[[name]])
        "finished"
      }, error = function(e) conditionMessage(e), interrupt = function(e) "interrupt",
      finally = setTimeLimit())
      expect_identical(outcome, "reached elapsed time limit",
                       label = sprintf("%s, run %d", name, attempt))
    }
  }
  # The session goes on, and Ctrl-C is still an interrupt (see above).
  expect_identical(nrow(simulate_island_model(data.frame(mutation = 1, migration = 1), "iam",
                                              3, 2, 2, 2)), 1L)
})
