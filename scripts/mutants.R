# Mutation testing, to use before a release: plants each of a handful of
# plausible faults, one at a time, in a scratch copy of the working tree
# (build/mutants/tree), runs the unit tests when the fault is in the native
# code and, unless they already caught it, the R suite, and reports which
# faults no test caught. A failure counts only if the unmutated tree passes
# that test (the baseline is run first).
#
#   Rscript scripts/mutants.R [--check] [name ...]   (make mutants; MUTANTS="a b")
#
# --check only says, for each fault, whether its text is where it can be
# planted.
#
# A fault is a piece of text and its replacement; it is planted in the one
# file under src/ or R/ that holds the text exactly once. When no file or
# several do (the code moved or changed), the fault is reported as not
# planted: update its text here. Each fault takes one to three minutes.
# JOBS (default 4) limits the build and ctest.

faults <- list(
  list(name = "gene-diversity-without-n-over-n-1",
       from = "return {present, (1 - homozygosity) * size / (size - 1), -entropy};",
       to = "return {present, (1 - homozygosity) * (size - 1) / (size - 1), -entropy};"),
  list(name = "fst-denominator",
       from = "stats->fst_den = msp + (n_c - 1) * msw;",
       to = "stats->fst_den = msp + n_c * msw;"),
  list(name = "coalescence-rate-halved",
       from = "as in build_tree_Hudson\n    return (lineages - 1) * lineages;",
       to = "as in build_tree_Hudson\n    return (lineages - 1) * lineages / 2;"),
  list(name = "coalescence-rate-10-percent-high",
       from = "as in build_tree_Hudson\n    return (lineages - 1) * lineages;",
       to = "as in build_tree_Hudson\n    return (lineages - 1) * lineages * 1.1;"),
  list(name = "migration-rate-halved",
       from = "double mig_rate(int) const { return migration; }",
       to = "double mig_rate(int) const { return migration / 2; }"),
  list(name = "typed-demes-genes-misplaced",
       from = "first += locus.counts[j];",
       to = "first += locus.counts[locus.present - 1 - j];"),
  list(name = "exact-rule-rounds-the-length",
       from = "(exact ? length : trunc(length))",
       to = "(exact ? round(length) : trunc(length))"),
  list(name = "no-interrupt-check-between-loci",
       from = paste0("      if (interrupt_requested_after(&run.interrupts, run.loci.data[l].genes))\n",
                     "        return {STATUS_INTERRUPTED, set};\n"),
       to = ""),
  list(name = "gamma-rates-under-dispersed",
       from = "return Rf_rgamma(shape, mean / shape);",
       to = "return Rf_rgamma(1.1 * shape, mean / (1.1 * shape));"),
  list(name = "gsm-p-3-percent-low",
       from = "walk.log_step_p = log(placement->step_p);",
       to = "walk.log_step_p = log(0.97 * placement->step_p);"),
  list(name = "m-ratio-over-the-range",
       from = "stats->tot_m_ratio = locus->tot_nb_all / (range + 1);",
       to = "stats->tot_m_ratio = locus->tot_nb_all / range;"),
  list(name = "engine-hangs-without-asking",
       from = "      if (interrupt_requested_after(&run.interrupts, run.loci.data[l].genes))\n",
       to = paste0("      for (volatile int spin = 1; spin;) {}\n",
                   "      if (interrupt_requested_after(&run.interrupts, run.loci.data[l].genes))\n")),
  list(name = "chunk-seeded-from-the-next-stream",
       from = "    streams[[i]] <- stream\n    stream <- parallel::nextRNGStream(stream)\n",
       to = "    stream <- parallel::nextRNGStream(stream)\n    streams[[i]] <- stream\n"),
  list(name = "p-value-without-factor-2",
       from = "p_value = min(1, 2 * tail)",
       to = "p_value = min(1, tail)"),
  list(name = "upper-tail-without-plus-one",
       from = "p_upper <- (1 + sum(x >= observed)) / (n + 1)",
       to = "p_upper <- sum(x >= observed) / n"),
  list(name = "genepop-reader-drops-the-last-locus-line",
       from = "lines <- seq_len(first_pop - 1L)[-1]",
       to = "lines <- seq_len(first_pop - 2L)[-1]"),
  list(name = "coalescent-tree-rows-by-column",
       from = "result <- matrix(counts, nrow = nrep, ncol = nsampled, byrow = TRUE,",
       to = "result <- matrix(counts, nrow = nrep, ncol = nsampled, byrow = FALSE,")
)

root <- normalizePath(".")
jobs <- Sys.getenv("JOBS", "4")
scratch <- file.path(root, "build", "mutants")
tree <- file.path(scratch, "tree")
unit_build <- file.path(scratch, "unit")
library_dir <- file.path(scratch, "rlib")

chosen <- commandArgs(trailingOnly = TRUE)
check_only <- "--check" %in% chosen
chosen <- setdiff(chosen, "--check")
if (length(chosen) == 0L) chosen <- strsplit(Sys.getenv("MUTANTS"), "[ ,]+")[[1]]
chosen <- chosen[nzchar(chosen)]
names(faults) <- vapply(faults, `[[`, "", "name")
unknown <- setdiff(chosen, names(faults))
if (length(unknown) > 0L) stop("no such fault: ", paste(unknown, collapse = ", "))
if (length(chosen) > 0L) faults <- faults[chosen]

say <- function(...) cat(sprintf(...), "\n", sep = "")

run <- function(command, args, log, env = character(), wd = tree) {
  old <- setwd(wd)
  on.exit(setwd(old))
  status <- system2(command, args, stdout = log, stderr = log, env = env)
  status
}

copy_tree <- function() {
  unlink(tree, recursive = TRUE)
  dir.create(tree, recursive = TRUE)
  files <- system2("git", c("-C", shQuote(root), "ls-files", "-co", "--exclude-standard"),
                   stdout = TRUE)
  files <- files[!startsWith(files, "build/") & file.exists(file.path(root, files))]
  for (dir in unique(dirname(files))) dir.create(file.path(tree, dir), recursive = TRUE,
                                                 showWarnings = FALSE)
  stopifnot(all(file.copy(file.path(root, files), file.path(tree, files), copy.date = TRUE)))
}

# The files of the tree under src/ and R/ that hold `text`, with its count.
occurrences <- function(text) {
  files <- c(list.files(file.path(tree, "src"), recursive = TRUE, full.names = TRUE,
                        pattern = "\\.(cpp|h)$"),
             list.files(file.path(tree, "R"), full.names = TRUE, pattern = "\\.R$"))
  counts <- vapply(files, function(file) {
    content <- readChar(file, file.size(file), useBytes = TRUE)
    lengths(regmatches(content, gregexpr(text, content, fixed = TRUE)))
  }, 0L)
  counts[counts > 0]
}

# The failing unit tests' names, or NULL when the build failed.
unit_failures <- function(log) {
  if (run("cmake", c("--build", shQuote(unit_build), "-j", jobs), paste0(log, ".build")) != 0) {
    return(NULL)
  }
  # The first failure is enough; a hang would otherwise cost its two minutes
  # in every test that meets it.
  run("ctest", c("-j", jobs, "--stop-on-failure"), log, wd = unit_build)
  lines <- readLines(log, warn = FALSE)
  outcomes <- "(Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)"
  failed <- grep(paste0("^[[:space:]]*[0-9]+ - .* \\(", outcomes, "\\)"), lines, value = TRUE)
  unique(sub("^[[:space:]]*[0-9]+ - (.*) \\(.*$", "\\1", failed))
}

# The failing R tests ("file<TAB>test"), or NULL when the install failed.
r_failures <- function(log) {
  install <- run(file.path(R.home("bin"), "R"),
                 c("CMD", "INSTALL", "--preclean", "--no-test-load",
                   "--no-lock", paste0("--library=", shQuote(library_dir)), "."),
                 paste0(log, ".install"))
  if (install != 0) return(NULL)
  failures <- tempfile()
  run(file.path(R.home("bin"), "Rscript"), "scripts/run-r-tests.R", log,
      env = c(sprintf("R_LIBS=%s", shQuote(library_dir)),
              sprintf("TARNWICK_TEST_FAILURES_FILE=%s", shQuote(failures)),
              "TARNWICK_TEST_TIMEOUT=60"))
  if (!file.exists(failures)) return(character())
  readLines(failures)
}

describe <- function(caught) {
  shown <- paste(head(caught, 3L), collapse = "; ")
  if (length(caught) > 3L) shown <- paste0(shown, sprintf("; and %d more", length(caught) - 3L))
  shown
}

# Rscript reads a script as it runs it; in one function the whole run is read
# before it starts, so editing this file during a run cannot derail it.
main <- function() {
  # One run at a time: a second would rebuild the scratch copy under the first.
  dir.create(scratch, recursive = TRUE, showWarnings = FALSE)
  run_lock <- filelock::lock(file.path(scratch, ".lock"), timeout = 0)
  if (is.null(run_lock)) stop("another make mutants is running in ", scratch)
  copy_tree()
  if (check_only) {
    for (fault in faults) {
      found <- occurrences(fault$from)
      say("%-44s %s", fault$name, if (length(found) == 1L && found[[1]] == 1L) {
        paste("plants in", sub(paste0(tree, "/"), "", names(found), fixed = TRUE))
      } else {
        sprintf("NOT PLANTED: its text is in %d places", sum(found))
      })
    }
    quit(status = 0)
  }
  dir.create(library_dir, showWarnings = FALSE)
  logs <- file.path(scratch, "logs")
  dir.create(logs, showWarnings = FALSE)
  say("mutants: configuring the unit tests and running both suites on the unmutated tree")
  stopifnot(run("cmake", c("-S", "tests/unit", "-B", shQuote(unit_build),
                           "-DCMAKE_BUILD_TYPE=Debug"), file.path(logs, "configure.log")) == 0)
  baseline_unit <- unit_failures(file.path(logs, "baseline-unit.log"))
  baseline_r <- r_failures(file.path(logs, "baseline-r.log"))
  if (is.null(baseline_unit) || is.null(baseline_r)) stop("the unmutated tree does not build")
  if (length(baseline_unit) + length(baseline_r) > 0L) {
    say("mutants: the unmutated tree already fails %d test(s); they do not count:",
        length(baseline_unit) + length(baseline_r))
    for (failure in c(baseline_unit, baseline_r)) say("  %s", failure)
  }

  outcomes <- character()
  for (fault in faults) {
    found <- occurrences(fault$from)
    if (length(found) != 1L || found[[1]] != 1L) {
      outcomes[fault$name] <- if (length(found) == 0L) {
        "NOT PLANTED: its text is nowhere in src/ or R/"
      } else {
        sprintf("NOT PLANTED: its text is in more than one place (%s)",
                paste(sub(paste0(tree, "/"), "", names(found), fixed = TRUE), collapse = ", "))
      }
      say("%-44s %s", fault$name, outcomes[fault$name])
      next
    }
    file <- names(found)
    original <- readChar(file, file.size(file), useBytes = TRUE)
    writeChar(sub(fault$from, fault$to, original, fixed = TRUE), file, eos = NULL, useBytes = TRUE)
    where <- sub(paste0(tree, "/"), "", file, fixed = TRUE)
    log <- file.path(logs, fault$name)
    outcome <- NULL
    if (startsWith(where, "src/")) {
      caught <- unit_failures(paste0(log, ".unit"))
      if (is.null(caught)) {
        outcome <- "NOT TESTED: the unit tests do not build with it (rewrite its text)"
      } else {
        caught <- setdiff(caught, baseline_unit)
        if (length(caught) > 0L) {
          outcome <- sprintf("caught by the unit tests: %s", describe(caught))
        }
      }
    }
    if (is.null(outcome)) {
      caught <- r_failures(paste0(log, ".r"))
      if (is.null(caught)) {
        outcome <- "NOT TESTED: the package does not install with it (rewrite its text)"
      } else {
        caught <- setdiff(caught, baseline_r)
        outcome <- if (length(caught) > 0L) {
          sprintf("caught by %d R test(s): %s", length(caught), describe(gsub("\t", ": ", caught)))
        } else {
          "SURVIVED"
        }
      }
    }
    writeChar(original, file, eos = NULL, useBytes = TRUE)
    outcomes[fault$name] <- sprintf("%s (in %s)", outcome, where)
    say("%-44s %s", fault$name, outcomes[fault$name])
  }

  survived <- names(outcomes)[!startsWith(outcomes, "caught")]
  say("\nmutants: %d of %d caught%s", length(outcomes) - length(survived), length(outcomes),
      if (length(survived) > 0L) paste0("; not caught: ", paste(survived, collapse = ", ")) else "")
  quit(status = if (length(survived) > 0L) 1L else 0L)
}

main()
