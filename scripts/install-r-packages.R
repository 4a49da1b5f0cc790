# Installs the R packages named on the command line that are not installed
# yet, from the repositories R is set up with (getOption("repos")).
needed <- commandArgs(trailingOnly = TRUE)
missing <- needed[!vapply(needed, requireNamespace, logical(1), quietly = TRUE)]
if (length(missing) > 0L) {
  repos <- getOption("repos")
  if (length(repos) == 0L || any(repos == "@CRAN@")) {
    stop("R has no package repository set up (getOption(\"repos\")); ",
         "install these packages yourself: ", paste(missing, collapse = ", "))
  }
  message("Installing R packages: ", paste(missing, collapse = ", "))
  install.packages(missing, quiet = TRUE)
  still <- missing[!vapply(missing, requireNamespace, logical(1), quietly = TRUE)]
  if (length(still) > 0L) stop("could not install: ", paste(still, collapse = ", "))
}
