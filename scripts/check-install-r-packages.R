# Checks that scripts/install-r-packages.R says why a package failed: from a
# local repository of two small packages, one that does not parse and one
# whose library holds a stale lock directory, into a temporary library. Run
# from the repository root: Rscript scripts/check-install-r-packages.R
# Everything is made in this session's temporary directory, which R removes
# when it ends.
work <- tempfile("install-check-")
dir.create(work)

make_package <- function(name, code) {
  source <- file.path(work, "src", name)
  dir.create(file.path(source, "R"), recursive = TRUE)
  writeLines(c(paste("Package:", name), "Version: 0.1", "Title: Install Check",
               "Description: A package for checking install reports.",
               "License: GPL-2", "Author: Tarnwick developers",
               "Maintainer: Tarnwick developers <tarnwick-dev@example.org>"),
             file.path(source, "DESCRIPTION"))
  writeLines("export(answer)", file.path(source, "NAMESPACE"))
  writeLines(code, file.path(source, "R", "answer.R"))
  source
}

repo <- file.path(work, "repo", "src", "contrib")
dir.create(repo, recursive = TRUE)
sources <- c(make_package("tarnwickbroken", "answer <- function( { 42"),
             make_package("tarnwicklocked", "answer <- function() 42"))
old <- setwd(repo)
for (source in sources) {
  system2(file.path(R.home("bin"), "R"), c("CMD", "build", "--no-build-vignettes",
                                           shQuote(source)), stdout = FALSE, stderr = FALSE)
}
setwd(old)
tools::write_PACKAGES(repo, type = "source")

lib <- file.path(work, "lib")
dir.create(file.path(lib, "00LOCK-tarnwicklocked"), recursive = TRUE)
profile <- file.path(work, "profile.R")
writeLines(sprintf("options(repos = c(local = %s))",
                   deparse(paste0("file://", file.path(work, "repo")))), profile)
output <- suppressWarnings(system2(
  file.path(R.home("bin"), "Rscript"),
  c("scripts/install-r-packages.R", "tarnwickbroken", "tarnwicklocked"),
  stdout = TRUE, stderr = TRUE,
  env = c(paste0("R_LIBS=", shQuote(lib)), "R_LIBS_USER=", "R_LIBS_SITE=",
          paste0("R_PROFILE_USER=", shQuote(profile)))))
status <- attr(output, "status")
text <- paste(output, collapse = "\n")

checks <- c(
  "the install fails" = !is.null(status) && status != 0,
  "both packages are named" =
    grepl("could not install: tarnwickbroken, tarnwicklocked", text, fixed = TRUE),
  "the parse error of the broken one is shown from its log" =
    grepl("tarnwickbroken:\n  the last lines of its installation log:", text, fixed = TRUE) &&
    grepl("unexpected '{'", text, fixed = TRUE),
  "the stale lock is named with its cure" =
    grepl(sprintf("rm -rf '%s'", file.path(lib, "00LOCK-tarnwicklocked")), text, fixed = TRUE),
  "the lock is warned of before the install" =
    grepl("may make these installs fail", text, fixed = TRUE)
)
for (name in names(checks)) cat(sprintf("%s: %s\n", if (checks[[name]]) "ok" else "FAILED", name))
if (!all(checks)) {
  cat("\nthe output of install-r-packages.R:\n", text, "\n", sep = "")
  quit(status = 1)
}
