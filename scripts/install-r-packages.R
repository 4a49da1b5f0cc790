# Installs the R packages named on the command line that are not installed
# yet, from the repositories R is set up with (getOption("repos")). A
# package that fails is named with the reason: the last lines of its
# installation log, and for a stale lock directory left in the library by an
# install that did not finish, the command that removes it.
needed <- commandArgs(trailingOnly = TRUE)

loads_in_new_session <- function(package, lib) {
  libraries <- paste(unique(c(lib, .libPaths())), collapse = .Platform$path.sep)
  check <- sprintf("quit(status = if (requireNamespace('%s', quietly = TRUE)) 0 else 1)", package)
  status <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(check)),
                    stdout = FALSE, stderr = FALSE, env = paste0("R_LIBS=", shQuote(libraries)))
  identical(status, 0L)
}

# Lock directories (00LOCK-name, or 00LOCK for a whole install) that R
# leaves in a library when an install is killed; while one is there, every
# install of that package into the library fails.
lock_directories <- function(lib) {
  Sys.glob(file.path(lib, "00LOCK*"))
}

describe_lock <- function(lock) {
  age <- difftime(Sys.time(), file.mtime(lock), units = "mins")
  sprintf(paste0(
    "  lock directory %s (%s old): left by an install that did not finish, or\n",
    "  held by one still running. If no other install is running, remove it and run\n",
    "  this again:\n",
    "    rm -rf '%s'"
  ), lock, format(round(age, 1)), lock)
}

# The last lines of a package's installation log, or why there is none.
log_tail <- function(package, logs, lines = 25L) {
  log <- file.path(logs, paste0(package, ".out"))
  if (!file.exists(log)) {
    return(sprintf(paste0(
      "  no installation log for %s: it was not built, most likely because a package it ",
      "needs failed or is not in the repository (see the messages above)"
    ), package))
  }
  text <- readLines(log, warn = FALSE)
  c("  the last lines of its installation log:",
    paste0("    ", utils::tail(text, lines)))
}

report_failures <- function(still, lib, logs, problems) {
  message("could not install: ", paste(still, collapse = ", "))
  if (length(problems) > 0L) {
    message("install.packages() said:\n", paste0("  ", unique(problems), collapse = "\n"))
  }
  for (package in still) {
    message(sprintf("\n%s:", package))
    lock <- file.path(lib, paste0("00LOCK-", package))
    if (dir.exists(lock)) message(describe_lock(lock))
    message(paste(log_tail(package, logs), collapse = "\n"))
  }
  locks <- setdiff(lock_directories(lib), file.path(lib, paste0("00LOCK-", still)))
  if (length(locks) > 0L) {
    message("\nother lock directories in ", lib, ":\n",
            paste(vapply(locks, describe_lock, ""), collapse = "\n"))
  }
}

missing <- needed[!vapply(needed, requireNamespace, logical(1), quietly = TRUE)]
if (length(missing) > 0L) {
  repos <- getOption("repos")
  if (length(repos) == 0L || any(repos == "@CRAN@")) {
    stop("R has no package repository set up (getOption(\"repos\")); ",
         "install these packages yourself: ", paste(missing, collapse = ", "))
  }
  # A user who may not write to the site libraries gets the personal library
  # that R itself offers in an interactive session, created if need be.
  writable <- .libPaths()[file.access(.libPaths(), 2L) == 0L]
  lib <- if (length(writable) > 0L) writable[[1L]] else {
    personal <- path.expand(strsplit(Sys.getenv("R_LIBS_USER"), .Platform$path.sep)[[1L]][[1L]])
    dir.create(personal, recursive = TRUE, showWarnings = FALSE)
    .libPaths(c(personal, .libPaths()))
    personal
  }
  message("Installing R packages into ", lib, ": ", paste(missing, collapse = ", "))
  stale <- lock_directories(lib)
  if (length(stale) > 0L) {
    message("warning: lock directories in ", lib, " may make these installs fail:\n",
            paste(vapply(stale, describe_lock, ""), collapse = "\n"))
  }
  # Quiet, but every package's build output kept, to show when it fails.
  logs <- tempfile("install-logs-")
  dir.create(logs)
  problems <- character()
  withCallingHandlers(
    install.packages(missing, lib = lib, quiet = TRUE, keep_outputs = logs),
    warning = function(w) {
      problems <<- c(problems, conditionMessage(w))
      invokeRestart("muffleWarning")
    }
  )
  # Checked in a new R process: this one still holds the namespaces that the
  # first check loaded, and an older version loaded here (Debian's future,
  # say) makes a package that needed the newer one look broken.
  still <- missing[!vapply(missing, loads_in_new_session, logical(1), lib = lib)]
  if (length(still) > 0L) {
    report_failures(still, lib, logs, problems)
    quit(status = 1)
  }
  unlink(logs, recursive = TRUE)
}
