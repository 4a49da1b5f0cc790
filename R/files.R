# The files the exported functions leave where the user asked for them: each
# one whole or not at all, and the files of one call replaced together.
#
# Every file is first written to a temporary file beside its target (in the
# same directory, so that the rename that puts it in place is atomic), with
# the writes and the close checked and the size compared with what was
# written. Only when every file of the set is complete are they renamed into
# place; should a rename fail, the files already replaced get their old
# contents back. Writers of one directory take its lock first, through
# filelock, so that two processes cannot interleave their renames and leave
# the prior of one run beside the table of another.

lock_file_name <- ".tarnwick.lock"

# A run of SNP loci writes its prior but no table of the nine statistics: a
# table left in the directory by an earlier run would then sit beside a prior
# it does not belong to. Such a run is refused before it simulates anything
# (and again under the lock, should the table appear meanwhile), rather than
# removing a file the user may want.
stale_tables <- function(snp) if (snp) "sim_stats.out" else character()

check_no_stale_table <- function(dir, call) {
  if (is.null(dir)) return(invisible(TRUE))
  path <- file.path(dir, stale_tables(TRUE))
  if (file.exists(path)) stop_argument(stale_table_problem(path), call)
  invisible(TRUE)
}

stale_table_problem <- function(path) {
  sprintf(paste0(
    "'%s' holds the table of an earlier run; SNP loci write no such table, so their ",
    "prior would be left beside it: move it away or choose another 'dir'"
  ), path)
}

# Writes `files`, a named list of file name -> lines, into `dir`. On failure,
# nothing in `dir` has changed and the error carries `result`, what the
# failed call computed, so that it is not lost with the files. The files
# named in `absent` must not be in `dir` (see stale_tables()).
write_run_files <- function(dir, files, result, call, absent = character()) {
  targets <- file.path(dir, names(files))
  fail <- function(message) {
    stop_tarnwick(sprintf(
      "%s; nothing in '%s' was changed (the computed result is in the error's field 'result')",
      message, dir
    ), call, result = result)
  }
  in_the_way <- dir.exists(targets)
  if (any(in_the_way)) {
    fail(sprintf("cannot write '%s': a directory of that name is in the way",
                 targets[in_the_way][1]))
  }
  timeout <- lock_timeout(call)
  lock <- lock_directory(dir, timeout, fail)
  on.exit(filelock::unlock(lock), add = TRUE)
  stale <- file.path(dir, absent)
  stale <- stale[file.exists(stale)]
  if (length(stale) > 0L) fail(stale_table_problem(stale[1]))

  temporaries <- character()
  on.exit(unlink(temporaries), add = TRUE)
  for (i in seq_along(files)) {
    temporaries[i] <- tempfile(paste0(".", names(files)[i], "-"), tmpdir = dir)
    problem <- write_lines_checked(files[[i]], temporaries[i])
    if (!is.null(problem)) fail(sprintf("could not write '%s': %s", targets[i], problem))
  }
  replace_files(targets, temporaries, fail)
  invisible(targets)
}

# Seconds a writer waits for another writer of the same directory:
# getOption("tarnwick.lock_timeout"), 60 by default; Inf waits as long as it
# takes, 0 not at all.
lock_timeout <- function(call) {
  timeout <- getOption("tarnwick.lock_timeout", 60)
  if (!is.numeric(timeout) || length(timeout) != 1L || is.na(timeout) || timeout < 0) {
    stop_tarnwick("option 'tarnwick.lock_timeout' must be a number of seconds of at least 0",
                  call)
  }
  timeout
}

lock_directory <- function(dir, timeout, fail) {
  path <- file.path(dir, lock_file_name)
  milliseconds <- if (is.infinite(timeout)) Inf else ceiling(timeout * 1000)
  lock <- tryCatch(filelock::lock(path, exclusive = TRUE, timeout = milliseconds),
                   error = function(e) e)
  if (inherits(lock, "error")) {
    fail(sprintf("could not lock '%s' through '%s': %s", dir, path,
                 tidy_problem(conditionMessage(lock))))
  }
  if (is.null(lock)) {
    fail(sprintf(paste0(
      "another process is writing to '%s' and did not release its lock '%s' within %s ",
      "seconds (option 'tarnwick.lock_timeout')"
    ), dir, path, format(timeout)))
  }
  lock
}

# Writes `lines` to `path` with "\n" line ends, as the native writers do on
# every platform. Returns NULL, or what went wrong: a failed open, write or
# close (a full disk shows in one of them), or a file shorter than what was
# written.
write_lines_checked <- function(lines, path) {
  problems <- character()
  attempt <- function(expr) {
    withCallingHandlers(
      tryCatch(expr, error = function(e) {
        problems <<- c(problems, conditionMessage(e))
        NULL
      }),
      warning = function(w) {
        problems <<- c(problems, conditionMessage(w))
        invokeRestart("muffleWarning")
      }
    )
  }
  con <- attempt(file(path, open = "wb"))
  if (!inherits(con, "connection")) return(tidy_problem(problems[1]))
  attempt(writeLines(lines, con, sep = "\n", useBytes = TRUE))
  attempt(close(con))
  if (length(problems) > 0L) return(tidy_problem(problems[1]))
  expected <- sum(nchar(lines, type = "bytes")) + length(lines)
  if (!identical(file.size(path), as.double(expected))) {
    return(sprintf("the file holds %.0f bytes instead of %.0f", file.size(path), expected))
  }
  NULL
}

tidy_problem <- function(message) gsub("\\s+", " ", trimws(message))

# Renames each temporary over its target. An existing target is first given a
# second name (a hard link, which costs no space), so that it can be put back
# if a later rename fails; the second names are removed once all is done.
replace_files <- function(targets, temporaries, fail) {
  existed <- file.exists(targets)
  backups <- rep(NA_character_, length(targets))
  on.exit(unlink(backups[!is.na(backups)]), add = TRUE)
  for (i in seq_along(targets)) {
    if (existed[i]) {
      backup <- tempfile(paste0(".", basename(targets[i]), "-old-"), tmpdir = dirname(targets[i]))
      if (suppressWarnings(file.link(targets[i], backup))) backups[i] <- backup
    }
  }
  for (i in seq_along(targets)) {
    problem <- NULL
    renamed <- withCallingHandlers(
      file.rename(temporaries[i], targets[i]),
      warning = function(w) {
        problem <<- tidy_problem(conditionMessage(w))
        invokeRestart("muffleWarning")
      }
    )
    if (!renamed) {
      done <- seq_len(i - 1L)
      restore_files(targets[done], existed[done], backups[done])
      fail(sprintf("could not put '%s' in place: %s", targets[i],
                   if (is.null(problem)) "the rename failed" else problem))
    }
  }
}

# Puts the old files back after a failed rename: the backup of each file that
# existed, and no file where there was none. (A file whose backup could not be
# made keeps its new contents: removing it would lose more.)
restore_files <- function(targets, existed, backups) {
  for (i in seq_along(targets)) {
    if (!is.na(backups[i])) {
      file.rename(backups[i], targets[i])
    } else if (!existed[i]) {
      unlink(targets[i])
    }
  }
}
