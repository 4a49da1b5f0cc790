# Fuzzes the R API: random calls of the exported functions, each in a child R
# process under a memory limit and a time limit, every outcome classified as
# a value, a tarnwick_error, another error, a crash or a timeout. Anything
# but the first two is a failure. The calls of tests/fuzz/r_api_regressions
# (one call per file) are replayed first.
#
#   Rscript scripts/fuzz-r-api.R SECONDS [SEED]
#
# Environment: FUZZ_R_JOBS (children at once, 4), FUZZ_R_MEMORY_MB (address
# space of a child, 3000), FUZZ_R_TIMEOUT (seconds per call, 30), R_LIBS
# (where Tarnwick is installed). A failing call is written to
# build/fuzz-r/failures/ as a script that reproduces it.

arguments <- commandArgs(trailingOnly = TRUE)
seconds <- as.numeric(arguments[1])
if (is.na(seconds)) stop("usage: fuzz-r-api.R SECONDS [SEED]")
seed <- if (length(arguments) >= 2L) as.integer(arguments[2]) else
  as.integer(Sys.time()) %% 100000L
if (is.na(seed) || seed < 0L) stop("the seed must be a whole number from 0 to ", .Machine$integer.max)
# Each case's seed, seed * 1000 + its number, kept within R's integers so
# that a large seed (a date, say) does not make every case's set.seed(NA).
case_seed <- function(started) {
  as.integer((as.double(seed) * 1000 + started) %% .Machine$integer.max)
}
jobs <- as.integer(Sys.getenv("FUZZ_R_JOBS", "4"))
memory_mb <- as.integer(Sys.getenv("FUZZ_R_MEMORY_MB", "3000"))
call_timeout <- as.integer(Sys.getenv("FUZZ_R_TIMEOUT", "30"))
out <- file.path("build", "fuzz-r")
unlink(file.path(out, "cases"), recursive = TRUE)
dir.create(file.path(out, "cases"), recursive = TRUE, showWarnings = FALSE)
dir.create(file.path(out, "failures"), recursive = TRUE, showWarnings = FALSE)
out <- normalizePath(out)

# Values of each kind: ordinary ones, the edges, and the absurd. Ordinary
# values are kept small and odd ones far out, so that a call that is
# accepted finishes within the time limit: a long but legitimate run (a
# migration parameter of 10^7 is within the bound on the work of one
# genealogy, and takes a minute) would be a timeout for no fault.
# Each kind: ordinary values (taken three times in four) and odd ones.
pools <- list(
  count = list(list(0, 1, 2, 3, 5, 2L),
               list(-1, 2.5, NA, NaN, Inf, -Inf, 2^31 - 1, 2^31, 1e10, 1e300, "3", TRUE, NULL,
                    integer(), c(1, 2), list(1), quote(2^26))),
  small = list(list(1, 2, 3, 4, 6),
               list(0, -1, 1.5, NA, 2^31 - 1, 2^31, 1e9, 2e9, "2", NULL, c(2, 3))),
  rate = list(list(0, 0.1, 0.5, 1, 2, 5),
              list(1e-300, 1e-10, 1e9, 1e12, 1e300, 1e308, -1, NA, NaN, Inf, "1", NULL,
                   c(1, 2))),
  flag = list(list(TRUE, FALSE), list(NA, 1, "yes", NULL, c(TRUE, FALSE))),
  model = list(list("iam", "kam", "smm", "gsm"), list("xyz", NA, 1, NULL, c("iam", "smm"))),
  distribution = list(list("uniform", "log-uniform", c("uniform", "log-uniform")),
                      list("normal", NA)),
  statistics = list(list("island", c("island", "pair"), c("island", "deme", "spread"),
                         c("island", "size")),
                    list("xyz", NA, character())),
  cl = list(list(NULL, 1, 2), list(0, "two", "future", -1)),
  dir = list(list(NULL, quote(tempdir())), list("/nonexistent/dir", NA, 1)),
  shape = list(list(NULL, 1, 0.5, Inf, c(1, 5)), list(0, -1, c(5, 1), NA))
)

pick <- function(kind) {
  pool <- pools[[kind]][[if (runif(1) < 0.75) 1L else 2L]]
  pool[[sample.int(length(pool), 1L)]]
}

# A value to write inside an expression such as data.frame(), where NULL or
# a vector would be the fuzzer's own mistake rather than an argument of the
# package.
pick_value <- function(kind) {
  repeat {
    value <- pick(kind)
    if (length(value) == 1L) return(value)
  }
}

range_of <- function() {
  switch(sample.int(4L, 1L),
         sort(c(pick("rate"), pick("rate"))),
         c(0, 1), c(0.5, 2), pick("rate"))
}

prior_of <- function() {
  switch(sample.int(5L, 1L),
         pick("count"),
         bquote(data.frame(mutation = .(pick_value("rate")), migration = .(pick_value("rate")))),
         bquote(data.frame(mutation = c(0.5, .(pick_value("rate"))), migration = c(1, .(pick_value("rate"))),
                           gsm_p = .(pick_value("rate")))),
         bquote(matrix(c(.(pick_value("rate")), .(pick_value("rate"))), 1L)),
         "prior")
}

sample_size_of <- function() {
  switch(sample.int(4L, 1L), pick("count"), pick("small"),
         bquote(c(.(pick("small")), .(pick("small")))),
         bquote(matrix(.(sample(c(0, 1, 3, 5, -1, 2.5, NA, 2^31), 1L)), 2L, 2L)))
}

genotypes_of <- function() {
  n <- sample(c(0L, 1L, 2L, 6L, 20L), 1L)
  bquote(data.frame(deme = .(sample(c(1, 2, 3, NA), n, TRUE)),
                    locus = .(sample(c("a", "b", NA), n, TRUE)),
                    allele = .(sample(c(100, 102, 104, 0, -2, 1.5, NA, 1e300), n, TRUE))))
}

# The lines of a file, some of them well formed for the readers (a table of
# statistics, a Genepop file), most of them not.
file_lines_of <- function() {
  words <- c("tot_nb_all", "avg_nb_all", "tot_het", "avg_het", "F_ST", "tot_var_sze",
             "avg_var_sze", "tot_Shannon", "avg_Shannon", "1.000000", "-0.5", "nan", "inf",
             "NA", "x", "", "\t", "POP", "Pop", "pop1,", "ind,", "0101", "0102", "000000",
             "100102", "Locus1", "Locus2", ",", "1e308", "99999999999")
  n <- sample(0:12, 1L)
  vapply(seq_len(n), function(i) {
    paste(sample(words, sample(1:10, 1L), TRUE), collapse = sample(c(" ", "\t", "  "), 1L))
  }, "")
}

in_file <- function(call_name, lines, ...) {
  bquote({
    file <- tempfile()
    writeLines(.(lines), file)
    .(as.call(c(as.name(call_name), quote(file), list(...))))
  })
}

# Each argument is left out now and then, so that missing arguments are
# tried as well; `...` arguments are drawn as ranges.
build_call <- function(name, arguments) {
  kept <- arguments[runif(length(arguments)) > 0.08]
  kept <- kept[!vapply(kept, is.null, logical(1))]
  as.call(c(as.name(name), kept))
}

generators <- list(
  simulate_island_model = function() build_call("simulate_island_model", list(
    prior = prior_of(), model = pick("model"), npop = pick("small"), nsampled = pick("small"),
    sample_size = sample_size_of(), nloci = pick("count"), progress = FALSE,
    dir = if (runif(1) < 0.2) pick("dir"), cl = if (runif(1) < 0.15) pick("cl"),
    chunks = if (runif(1) < 0.2) pick("count"), branch_length = if (runif(1) < 0.2)
      sample(c("exact", "truncated", "cut"), 1L),
    k_alleles = if (runif(1) < 0.2) pick("count"), genotypes = if (runif(1) < 0.2) pick("flag"),
    rate_shape = if (runif(1) < 0.2) pick("shape"), gsm_shape = if (runif(1) < 0.1) pick("shape"),
    size_stats = if (runif(1) < 0.1) pick("flag"),
    statistics = if (runif(1) < 0.15) pick("statistics"),
    mutation = range_of(), migration = range_of(),
    distribution = if (runif(1) < 0.2) pick("distribution"),
    gsm_p = if (runif(1) < 0.2) c(0, 0.5)
  )),
  simulate_coalescent_tree = function() build_call("simulate_coalescent_tree", list(
    # Demes of 2^26 are within the bound and take a minute: a long run, no fault.
    npop = pick("small"), deme_size = pick("small"), migration = pick("rate"),
    mutation = pick("rate"), nsampled = pick("small"), sample_size = pick("count"),
    nrep = pick("count"), dir = if (runif(1) < 0.2) pick("dir")
  )),
  generate.prior = function() build_call("generate.prior", list(
    nsets = pick("count"), mutation = range_of(), migration = range_of(),
    distribution = if (runif(1) < 0.3) pick("distribution"),
    gsm_p = if (runif(1) < 0.2) range_of(), rate_shape = if (runif(1) < 0.2) pick("shape")
  )),
  simulate_scenarios = function() build_call("simulate_scenarios", list(
    scenarios = bquote(list(a = list(model = .(pick("model")), npop = .(pick("small")),
                                     sample_size = .(pick("small")), nloci = .(pick("small")),
                                     mutation = .(range_of()), migration = .(range_of())),
                            b = list(model = "smm", npop = 4, sample_size = 3, nloci = 2,
                                     mutation = c(0, 1), migration = c(1, 2)))),
    nsets = pick("count"), progress = FALSE, cl = if (runif(1) < 0.1) pick("cl")
  )),
  island_stats = function() build_call("island_stats", list(
    genotypes = genotypes_of(), by_locus = if (runif(1) < 0.3) pick("flag"),
    ploidy = if (runif(1) < 0.3) pick("small"), size_stats = if (runif(1) < 0.2) pick("flag"),
    statistics = if (runif(1) < 0.2) pick("statistics")
  )),
  island_design = function() build_call("island_design", list(
    x = genotypes_of(), ploidy = if (runif(1) < 0.3) pick("small")
  )),
  read_stats_table = function() in_file("read_stats_table", file_lines_of()),
  island_genotypes = function() {
    if (runif(1) < 0.5) {
      in_file("island_genotypes", c("Title", "Locus1", "Locus2", "POP", file_lines_of()))
    } else {
      build_call("island_genotypes", list(x = genotypes_of(),
                                          ploidy = if (runif(1) < 0.3) pick("small")))
    }
  },
  simulate_demography = function() {
    events <- switch(sample.int(6L, 1L),
                     NULL,
                     bquote(merge_demes(.(sample(list("t", 0.5, 0, -1, Inf, NA), 1)[[1]]), "B", "A")),
                     bquote(list(size_change("t", "A", .(pick_value("rate"))),
                                 merge_demes(2, "B", "A"))),
                     bquote(growth(.(pick_value("rate")), "A", .(pick_value("rate")))),
                     bquote(admixture("t", "A", "B", .(pick_value("rate")))),
                     bquote(list(linear_growth(.(pick_value("rate")), "A", "t"),
                                 size_change(1, "A", .(pick_value("rate"))))))
    model <- bquote(demography(sizes = c(A = .(pick_value("rate")), B = 1),
                               migration = .(if (runif(1) < 0.5) quote(island_migration("M")) else
                                 bquote(island_migration(.(pick_value("rate"))))),
                               events = .(events)))
    build_call("simulate_demography", list(
      prior = pick("count"), demography = model, model = pick("model"),
      sample_size = if (runif(1) < 0.7) bquote(c(A = .(pick_value("small")), B = 2)) else
        pick("count"),
      nloci = pick("count"), progress = FALSE, cl = if (runif(1) < 0.1) pick("cl"),
      mutation = range_of(), t = range_of(), M = range_of()
    ))
  },
  weighted_quantile = function() build_call("weighted_quantile", list(
    x = bquote(c(.(pick_value("rate")), .(pick_value("rate")), 3)),
    weights = if (runif(1) < 0.5) bquote(c(.(pick_value("rate")), 1, 1)),
    probs = if (runif(1) < 0.5) pick("rate")
  ))
)

child_lines <- function(call_text, case_seed, outcome) {
  c("suppressMessages(library(Tarnwick))",
    sprintf("set.seed(%d)", case_seed),
    "classify <- function(e) {",
    "  kind <- if (inherits(e, 'tarnwick_error')) 'tarnwick_error' else 'other_error'",
    "  c(kind, conditionMessage(e))",
    "}",
    "result <- tryCatch({",
    sprintf("  invisible(%s)", call_text),
    "  'value'",
    "}, error = classify)",
    sprintf("writeLines(result, %s)", deparse(outcome)))
}

start_case <- function(id, call_text, case_seed) {
  dir <- file.path(out, "cases", id)
  dir.create(dir)
  script <- file.path(dir, "call.R")
  writeLines(child_lines(call_text, case_seed, file.path(dir, "outcome")), script)
  writeLines(call_text, file.path(dir, "call.txt"))
  command <- sprintf(
    "cd %s && ulimit -v %d && timeout -s KILL %d %s --vanilla call.R > log 2>&1; echo $? > status",
    shQuote(dir), memory_mb * 1024L, call_timeout, shQuote(file.path(R.home("bin"), "Rscript")))
  system2("bash", c("-c", shQuote(command)), wait = FALSE)
  list(id = id, dir = dir, call = call_text, seed = case_seed)
}

finished <- function(case) file.exists(file.path(case$dir, "status"))

classify <- function(case) {
  status <- suppressWarnings(as.integer(readLines(file.path(case$dir, "status"))))
  outcome_file <- file.path(case$dir, "outcome")
  outcome <- if (file.exists(outcome_file)) readLines(outcome_file) else character()
  kind <- if (length(outcome) >= 1L) outcome[1] else if (identical(status, 137L)) "timeout" else
    "crash"
  list(kind = kind, message = paste(outcome[-1], collapse = " "), status = status,
       log = utils::tail(readLines(file.path(case$dir, "log"), warn = FALSE), 15))
}

keep_failure <- function(case, verdict) {
  file <- file.path(out, "failures", paste0(case$id, ".R"))
  writeLines(c(sprintf("# %s (exit status %s): %s", verdict$kind, verdict$status,
                       verdict$message),
               "library(Tarnwick)", sprintf("set.seed(%d)", case$seed), case$call), file)
  file
}

regressions <- Sys.glob("tests/fuzz/r_api_regressions/*.R")
queue <- lapply(regressions, function(file) {
  list(call = paste(readLines(file), collapse = "\n"), name = basename(file))
})
set.seed(seed)
deadline <- Sys.time() + seconds
running <- list()
counts <- c(value = 0L, tarnwick_error = 0L, other_error = 0L, crash = 0L, timeout = 0L)
failures <- list()
started <- 0L
repeat {
  while (length(running) < jobs && (length(queue) > 0L || Sys.time() < deadline)) {
    started <- started + 1L
    if (length(queue) > 0L) {
      next_call <- queue[[1]]$call
      queue <- queue[-1]
    } else {
      generator <- sample(names(generators), 1L,
                          prob = c(6, 2, 2, 1, 2, 1, 1, 1, 3, 1)[seq_along(generators)])
      next_call <- paste(deparse(generators[[generator]](), width.cutoff = 500L),
                         collapse = "\n")
    }
    running[[length(running) + 1L]] <- start_case(sprintf("%05d", started), next_call,
                                                  case_seed(started))
  }
  if (length(running) == 0L) break
  done <- vapply(running, finished, logical(1))
  for (case in running[done]) {
    verdict <- classify(case)
    counts[[verdict$kind]] <- counts[[verdict$kind]] + 1L
    if (!(verdict$kind %in% c("value", "tarnwick_error"))) {
      failures[[length(failures) + 1L]] <- list(case = case, verdict = verdict,
                                                file = keep_failure(case, verdict))
    }
    unlink(case$dir, recursive = TRUE)
  }
  running <- running[!done]
  Sys.sleep(0.02)
}

cat(sprintf("fuzz-r-api: %d calls in %.0f s (seed %d, %d at once, %d MB, %d s each): %s\n",
            sum(counts), seconds, seed, jobs, memory_mb, call_timeout,
            paste(sprintf("%s %d", names(counts), counts), collapse = ", ")))
if (length(failures) > 0L) {
  for (failure in failures) {
    cat(sprintf("\n%s: %s\n  %s\n  reproduce: Rscript %s\n", failure$verdict$kind,
                failure$case$call, failure$verdict$message, failure$file))
    if (failure$verdict$kind == "crash") cat(paste0("  | ", failure$verdict$log), sep = "\n")
  }
  quit(status = 1)
}
