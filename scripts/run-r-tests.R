# Runs the testthat suite against the installed package, each test file in a
# child R process, and ends by listing every failure and with one summary
# line, "testthat: N passed, N failed, N skipped".
#
# A child that reports nothing for TARNWICK_TEST_TIMEOUT seconds (default 120:
# no test starts, ends or records an expectation) is killed and the test it
# was in is a failure, named; the suite goes on with the next file. A hang in
# native code that never looks for an interrupt is stopped this way too,
# which a time limit inside the process (setTimeLimit) cannot do. Once the
# whole run has taken TARNWICK_SUITE_TIMEOUT seconds (default 1200) the
# running files are killed and the files not started are failures.
# TARNWICK_TEST_JOBS files run at once (default 1). With TARNWICK_SKIPS_FAIL=1
# (as make rtest sets it) a skipped test is a failure. TARNWICK_TEST_FAILURES_FILE,
# when set, receives one line per failure: the file, a tab, the test.
#
#   Rscript scripts/run-r-tests.R [--in-process] [file ...]
#
# Files are test files of tests/testthat, by path or name ("files" or
# "test-files.R"); none means all. --in-process runs them in this process
# without time limits, as memcheck needs (it would not follow the children).

arguments <- commandArgs(trailingOnly = TRUE)
in_process <- "--in-process" %in% arguments
arguments <- setdiff(arguments, "--in-process")
test_dir <- "tests/testthat"

number_setting <- function(name, default) {
  value <- suppressWarnings(as.numeric(Sys.getenv(name, as.character(default))))
  if (is.na(value) || value <= 0) stop(name, " must be a positive number of seconds or jobs")
  value
}
test_timeout <- number_setting("TARNWICK_TEST_TIMEOUT", 120)
suite_timeout <- number_setting("TARNWICK_SUITE_TIMEOUT", 1200)
jobs <- as.integer(number_setting("TARNWICK_TEST_JOBS", 1))

chosen_files <- function(arguments) {
  all_files <- sort(list.files(test_dir, pattern = "^test-.*\\.R$", full.names = TRUE))
  if (length(arguments) == 0L) return(all_files)
  wanted <- sub("\\.R$", "", sub("^test-", "", basename(arguments)))
  known <- sub("\\.R$", "", sub("^test-", "", basename(all_files)))
  unknown <- setdiff(wanted, known)
  if (length(unknown) > 0L) stop("no such test file: ", paste(unknown, collapse = ", "))
  all_files[match(wanted, known)]
}
files <- chosen_files(arguments)

# ---------------------------------------------------------------------------
# In the child: a reporter that writes each event to the progress file as it
# happens (flushed by closing the connection), so that what a killed child
# did up to its last moment is known. Failures go to their own file, one
# record per failure ended by a line holding only the record separator.

record_separator <- "\036"

child_program <- function(test_file, progress_path, failures_path, record_separator) {
  library(testthat)
  # Where every package the tests use has been installed (make rtest installs
  # them first), a skip can only hide a fault: it fails instead.
  skips_fail <- identical(Sys.getenv("TARNWICK_SKIPS_FAIL"), "1")
  one_line <- function(text) gsub("[\t\r\n]+", " ", text)
  write_progress <- function(...) {
    cat(paste(..., sep = "\t"), "\n", sep = "", file = progress_path, append = TRUE)
  }
  ProgressFileReporter <- R6::R6Class("ProgressFileReporter", inherit = testthat::Reporter,
    public = list(
      start_test = function(context, test) write_progress("start", one_line(test)),
      end_test = function(context, test) write_progress("end", one_line(test)),
      add_result = function(context, test, result) {
        type <- if (inherits(result, "expectation_error")) {
          "error"
        } else if (inherits(result, "expectation_failure")) {
          "failure"
        } else if (inherits(result, "expectation_skip")) {
          if (skips_fail) "failure" else "skip"
        } else if (inherits(result, "expectation_warning")) {
          "warning"
        } else {
          "success"
        }
        if (type %in% c("error", "failure")) {
          where <- if (!is.null(result$srcref)) sprintf(" (line %d)", result$srcref[[1L]]) else ""
          name <- if (is.null(test)) "(outside a test)" else one_line(test)
          message <- conditionMessage(result)
          if (inherits(result, "expectation_skip")) {
            message <- paste("skipped, and skips fail this run (TARNWICK_SKIPS_FAIL=1):", message)
          }
          cat(sprintf("%s in '%s'%s:", type, name, where),
              message, record_separator, sep = "\n",
              file = failures_path, append = TRUE)
        }
        write_progress("result", type)
      }
    )
  )
  outcome <- tryCatch({
    testthat::test_file(test_file, package = "Tarnwick", load_package = "installed",
                        reporter = ProgressFileReporter$new(), stop_on_failure = FALSE)
    "complete"
  }, error = function(e) {
    cat(sprintf("error while running the file: %s", conditionMessage(e)), record_separator,
        sep = "\n", file = failures_path, append = TRUE)
    "complete"
  })
  write_progress(outcome)
}

# ---------------------------------------------------------------------------
# In the parent.

start_file <- function(test_file) {
  # The child's console goes to a file, not a pipe that nobody reads while
  # it runs: a file that prints much would block on a full pipe.
  run <- list(file = test_file, progress = tempfile("progress-"), failures = tempfile("failures-"),
              output = tempfile("output-"), started = Sys.time())
  file.create(c(run$progress, run$failures))
  run$process <- callr::r_bg(child_program,
                             args = list(normalizePath(test_file), run$progress, run$failures,
                                         record_separator),
                             stdout = run$output, stderr = "2>&1", supervise = TRUE)
  run$last_event <- Sys.time()
  run$events_seen <- 0L
  run
}

progress_events <- function(run) {
  lines <- readLines(run$progress, warn = FALSE)
  strsplit(lines, "\t", fixed = TRUE)
}

failure_records <- function(run) {
  lines <- readLines(run$failures, warn = FALSE)
  if (length(lines) == 0L) return(character())
  groups <- cumsum(c(0L, head(lines == record_separator, -1L)))
  records <- split(lines, groups)
  vapply(records, function(record) paste(record[record != record_separator], collapse = "\n"), "")
}

# The test running when the child stopped: the last one started and not ended.
current_test <- function(events) {
  kinds <- vapply(events, `[`, "", 1L)
  starts <- which(kinds == "start")
  if (length(starts) == 0L) return(NULL)
  last <- events[[max(starts)]][2L]
  ended <- any(kinds[seq_along(kinds) > max(starts)] == "end")
  if (ended) NULL else last
}

summarise_file <- function(run, killed_reason = NULL) {
  events <- progress_events(run)
  kinds <- vapply(events, `[`, "", 1L)
  types <- vapply(events[kinds == "result"], `[`, "", 2L)
  failures <- failure_records(run)
  output <- if (!is.null(run$output) && file.exists(run$output)) {
    readLines(run$output, warn = FALSE)
  } else {
    character()
  }
  complete <- "complete" %in% kinds
  if (!is.null(killed_reason) || !complete) {
    test <- current_test(events)
    where <- if (is.null(test)) "outside any test" else sprintf("in test '%s'", test)
    reason <- if (!is.null(killed_reason)) {
      killed_reason
    } else {
      sprintf("the test process ended (exit status %s) before the file was through",
              format(run$process$get_exit_status()))
    }
    failures <- c(failures, paste0(sprintf("%s %s; the file's later tests did not run", reason,
                                           where),
                                   if (length(output) > 0L) {
                                     paste0("\nlast output of the process:\n",
                                            paste(tail(output, 15L), collapse = "\n"))
                                   }))
  }
  list(file = basename(run$file), passed = sum(types == "success"),
       failed = length(failures), skipped = sum(types == "skip"), failures = failures,
       seconds = as.numeric(difftime(Sys.time(), run$started, units = "secs")))
}

report_file <- function(summary) {
  cat(sprintf("%-42s %4d passed %3d failed %3d skipped %7.1f s\n", summary$file,
              summary$passed, summary$failed, summary$skipped, summary$seconds))
}

run_in_children <- function(files) {
  suite_deadline <- Sys.time() + suite_timeout
  waiting <- files
  running <- list()
  summaries <- list()
  while (length(waiting) > 0L || length(running) > 0L) {
    while (length(running) < jobs && length(waiting) > 0L && Sys.time() < suite_deadline) {
      running[[length(running) + 1L]] <- start_file(waiting[1L])
      waiting <- waiting[-1L]
    }
    if (Sys.time() >= suite_deadline && length(waiting) > 0L) {
      for (file in waiting) {
        summaries[[length(summaries) + 1L]] <- list(
          file = basename(file), passed = 0L, failed = 1L, skipped = 0L, seconds = 0,
          failures = sprintf("not run: the suite reached its time limit of %g s", suite_timeout))
        report_file(summaries[[length(summaries)]])
      }
      waiting <- character()
    }
    Sys.sleep(0.1)
    still_running <- list()
    for (run in running) {
      events <- length(readLines(run$progress, warn = FALSE))
      if (events > run$events_seen) {
        run$events_seen <- events
        run$last_event <- Sys.time()
      }
      reason <- NULL
      if (!run$process$is_alive()) {
        reason <- ""
      } else if (difftime(Sys.time(), run$last_event, units = "secs") > test_timeout) {
        reason <- sprintf("timed out: nothing happened for %g s (TARNWICK_TEST_TIMEOUT)",
                          test_timeout)
      } else if (Sys.time() >= suite_deadline) {
        reason <- sprintf(
          "timed out: the suite reached its time limit of %g s (TARNWICK_SUITE_TIMEOUT)",
          suite_timeout)
      }
      if (is.null(reason)) {
        still_running[[length(still_running) + 1L]] <- run
        next
      }
      if (nzchar(reason)) run$process$kill_tree()
      run$process$wait()
      summary <- summarise_file(run, if (nzchar(reason)) reason)
      report_file(summary)
      summaries[[length(summaries) + 1L]] <- summary
      unlink(c(run$progress, run$failures, run$output))
    }
    running <- still_running
  }
  summaries
}

run_in_process <- function(files) {
  lapply(files, function(test_file) {
    run <- list(file = test_file, progress = tempfile("progress-"),
                failures = tempfile("failures-"), started = Sys.time())
    file.create(c(run$progress, run$failures))
    child_program(normalizePath(test_file), run$progress, run$failures, record_separator)
    run$process <- list(get_exit_status = function() NA)
    summary <- summarise_file(run)
    report_file(summary)
    summary
  })
}

summaries <- if (in_process) run_in_process(files) else run_in_children(files)
order <- order(vapply(summaries, `[[`, "", "file"))
summaries <- summaries[order]

failures <- unlist(lapply(summaries, function(summary) {
  if (length(summary$failures) == 0L) return(character())
  paste0("── ", summary$file, ": ", summary$failures)
}))
failures_file <- Sys.getenv("TARNWICK_TEST_FAILURES_FILE")
if (nzchar(failures_file)) {
  keys <- unlist(lapply(summaries, function(summary) {
    if (length(summary$failures) == 0L) return(character())
    first_lines <- sub("\n.*", "", summary$failures)
    test <- sub("^(failure|error) in '(.*)'( \\(line [0-9]+\\))?:$", "\\2", first_lines)
    test <- sub("^.* in test '(.*)'; the file's later tests did not run$", "\\1", test)
    paste(summary$file, test, sep = "\t")
  }))
  writeLines(keys, failures_file)
}
if (length(failures) > 0L) {
  cat(sprintf("\n%d failure(s):\n\n", length(failures)))
  cat(failures, sep = "\n\n")
  cat("\n")
}
passed <- sum(vapply(summaries, `[[`, 0, "passed"))
failed <- sum(vapply(summaries, `[[`, 0, "failed"))
skipped <- sum(vapply(summaries, `[[`, 0, "skipped"))
cat(sprintf("testthat: %d passed, %d failed, %d skipped\n", passed, failed, skipped))
if (failed > 0) quit(status = 1)
