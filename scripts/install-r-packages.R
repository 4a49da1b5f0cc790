# Installs the R packages named on the command line that are not installed
# yet, from the repositories R is set up with (getOption("repos")).
needed <- commandArgs(trailingOnly = TRUE)

loads_in_new_session <- function(package, lib) {
  libraries <- paste(unique(c(lib, .libPaths())), collapse = .Platform$path.sep)
  check <- sprintf("quit(status = if (requireNamespace('%s', quietly = TRUE)) 0 else 1)", package)
  status <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(check)),
                    stdout = FALSE, stderr = FALSE, env = paste0("R_LIBS=", shQuote(libraries)))
  identical(status, 0L)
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
  install.packages(missing, lib = lib, quiet = TRUE)
  # Checked in a new R process: this one still holds the namespaces that the
  # first check loaded, and an older version loaded here (Debian's future,
  # say) makes a package that needed the newer one look broken.
  still <- missing[!vapply(missing, loads_in_new_session, logical(1), lib = lib)]
  if (length(still) > 0L) stop("could not install: ", paste(still, collapse = ", "))
}
