# Calls that the routines refuse: arguments they cannot simulate, and prior
# files of the wrong shape or with values the island run cannot simulate.
# A refusal is one exact message, nothing simulated (no random number drawn),
# the output file of an earlier run left byte for byte, no file left open,
# and R's random state handed back.

refusal_island <- "SimulateIslandModel"
refusal_tree <- "SimulateCoalescentTree"
refusal_old_table <- "a table from an earlier run\n"

# One call with an earlier run's output in place. The console is compared
# byte for byte, newline included. With `seed` FALSE there is no .Random.seed
# before the call: only PutRNGstate can make one.
refusal_call <- function(routine, args, prior = NULL, seed = TRUE) {
  output <- if (routine == refusal_island) "sim_stats.out" else "tmp.dat"
  run <- native_call(routine, args, prepare = function() {
    if (!is.null(prior)) native_write_file("prior_val.in", prior)
    native_write_file(output, refusal_old_table)
  }, seed = if (seed) 20240611 else NULL, files = output, naok = TRUE)
  list(console = run$console,
       output = run$files[[output]],
       seed_before = run$seed_before,
       seed_after = run$seed_after,
       files_leaked = run$files_leaked)
}

# nsets, model, npop, nloci, nsampled, sample_size
island_args <- function(nsets = 1L, model = 2L, npop = 3L, nloci = 2L, nsampled = 2L,
                        sample_size = 3L) {
  list(as.integer(nsets), as.integer(model), as.integer(npop), as.integer(nloci),
       as.integer(nsampled), as.integer(sample_size))
}

# npop, deme_size, mig_rate, mut_rate, nsampled, sample_size, nrep
tree_args <- function(npop = 3L, deme_size = 10L, mig_rate = 0.5, mut_rate = 0.1,
                      nsampled = 2L, sample_size = 3L, nrep = 2L) {
  list(as.integer(npop), as.integer(deme_size), as.double(mig_rate), as.double(mut_rate),
       as.integer(nsampled), as.integer(sample_size), as.integer(nrep))
}

island_says <- function(text) paste0("SimulateIslandModel: ", text, "... Please check the arguments\n")
tree_says <- function(text) paste0("SimulateCoalescentTree: ", text, "... Please check the arguments\n")
prior_says <- function(text) paste0("prior_val.in: ", text, "... Please check the prior file\n")

refusal_good_prior <- "0.5 1\n"

# Each case: the routine, its arguments, the prior file's text (NULL: no
# file), and the exact console text. Argument refusals of the island run are
# given no prior file: they must come before the file is looked for.
refusal_cases <- list(
  # The island run's arguments.
  list("npop 0", refusal_island, island_args(npop = 0L), NULL,
       island_says("npop is 0 but must be at least 1")),
  list("npop NA", refusal_island, island_args(npop = NA), NULL,
       island_says("npop is -2147483648 but must be at least 1")),
  list("nsampled 0", refusal_island, island_args(nsampled = 0L), NULL,
       island_says("nsampled is 0 but must lie between 1 and npop (3)")),
  list("nsampled above npop", refusal_island, island_args(npop = 2L, nsampled = 3L), NULL,
       island_says("nsampled is 3 but must lie between 1 and npop (2)")),
  list("sample_size 0", refusal_island, island_args(sample_size = 0L), NULL,
       island_says("sample_size is 0 but must be at least 1")),
  list("sample_size negative", refusal_island, island_args(sample_size = -4L), NULL,
       island_says("sample_size is -4 but must be at least 1")),
  list("2n - 1 beyond an int", refusal_island,
       island_args(npop = 2L, nsampled = 2L, sample_size = 2^29 + 1), NULL,
       island_says("a sample of 2 demes of 536870913 genes is too large")),
  list("n beyond an int", refusal_island,
       island_args(npop = 4L, nsampled = 4L, sample_size = 2^30), NULL,
       island_says("a sample of 4 demes of 1073741824 genes is too large")),
  list("model -1", refusal_island, island_args(model = -1L), NULL,
       island_says(paste("model is -1 but must be 0 (infinite alleles), 1 (K alleles) or 2",
                         "(stepwise)"))),
  list("model 3", refusal_island, island_args(model = 3L), NULL,
       island_says(paste("model is 3 but must be 0 (infinite alleles), 1 (K alleles) or 2",
                         "(stepwise)"))),
  list("nsets negative", refusal_island, island_args(nsets = -1L), "0.5 1\n",
       island_says("nsets is -1 but must be at least 0")),
  list("nloci 0", refusal_island, island_args(nloci = 0L), refusal_good_prior,
       island_says("nloci is 0 but must be at least 1")),
  list("nloci negative", refusal_island, island_args(nloci = -1L), NULL,
       island_says("nloci is -1 but must be at least 1")),
  list("arguments before the prior file", refusal_island, island_args(npop = 0L),
       "not a prior file\n", island_says("npop is 0 but must be at least 1")),

  # The prior file's shape.
  list("no prior file", refusal_island, island_args(), NULL,
       "prior_val.in: file not found... Run the generate.prior() function first...\n"),
  list("a letter", refusal_island, island_args(nsets = 2L), "0.5 1\n0.5 x\n",
       prior_says("unexpected character at line no. 2")),
  list("three columns", refusal_island, island_args(), "0.5 1 2\n",
       prior_says("the number of columns at line no. 1 is larger than expected")),
  list("one column", refusal_island, island_args(nsets = 2L), "\n0.5 1\n\n0.5\n",
       prior_says("the number of columns at line no. 2 is lower than expected")),
  list("too many lines", refusal_island, island_args(), "0.5 1\n0.5 1\n",
       prior_says("the number of lines (2) is larger than expected")),
  list("too few lines", refusal_island, island_args(nsets = 3L), "0.5 1\n0.5 1",
       prior_says("the number of lines (1) is lower than expected")),

  # Prior values the island run cannot simulate, reported with their line
  # (blank lines are not counted) before any table is written.
  list("negative mutation", refusal_island, island_args(nsets = 2L), "0.5 1\n\n-0.5 1\n",
       prior_says("the mutation parameter at line no. 2 is negative or not finite")),
  list("mutation nan", refusal_island, island_args(), "nan 1\n",
       prior_says("the mutation parameter at line no. 1 is negative or not finite")),
  list("mutation infinite", refusal_island, island_args(), "inf 1\n",
       prior_says("the mutation parameter at line no. 1 is negative or not finite")),
  list("negative migration", refusal_island, island_args(nsets = 3L),
       "0.5 1\n0.5 1\n0.5 -1e-300\n",
       prior_says("the migration parameter at line no. 3 is negative or not finite")),
  list("migration infinite", refusal_island, island_args(), "0.5 INF\n",
       prior_says("the migration parameter at line no. 1 is negative or not finite")),
  list("no migration between sampled demes", refusal_island, island_args(nsets = 2L),
       "0.5 1\n0.5 0\n",
       prior_says("the migration parameter at line no. 2 is 0 while several demes are sampled")),
  list("migration out of a single deme", refusal_island,
       island_args(npop = 1L, nsampled = 1L), "0.5 0.1\n",
       prior_says(paste("the migration parameter at line no. 1 is positive while the island",
                        "has a single deme"))),
  list("migration whose event rates overflow", refusal_island, island_args(), "0.5 1e308\n",
       prior_says("the migration parameter at line no. 1 is too large for the sample")),
  list("migration whose waiting times overflow", refusal_island, island_args(nsets = 2L),
       "0.5 1\n0 5e-324\n",
       prior_says("the migration parameter at line no. 2 is too small for the times to stay finite")),
  list("the first bad line is reported", refusal_island, island_args(nsets = 3L),
       "0.5 1\n-1 0\n0.5 1 3\n",
       prior_says("the mutation parameter at line no. 2 is negative or not finite")),

  # The tree run's arguments.
  list("tree npop 0", refusal_tree, tree_args(npop = 0L), NULL,
       tree_says("npop is 0 but must be at least 1")),
  list("tree nsampled 0", refusal_tree, tree_args(nsampled = 0L), NULL,
       tree_says("nsampled is 0 but must lie between 1 and npop (3)")),
  list("tree nsampled above npop", refusal_tree, tree_args(nsampled = 4L), NULL,
       tree_says("nsampled is 4 but must lie between 1 and npop (3)")),
  list("tree sample_size 0", refusal_tree, tree_args(sample_size = 0L), NULL,
       tree_says("sample_size is 0 but must be at least 1")),
  list("tree 2n - 1 beyond an int", refusal_tree,
       tree_args(npop = 2L, nsampled = 2L, sample_size = 2^29 + 1), NULL,
       tree_says("a sample of 2 demes of 536870913 genes is too large")),
  list("deme_size 0", refusal_tree, tree_args(deme_size = 0L), NULL,
       tree_says("deme_size is 0 but must be at least 1")),
  list("deme_size negative", refusal_tree, tree_args(deme_size = -7L), NULL,
       tree_says("deme_size is -7 but must be at least 1")),
  list("mig_rate negative", refusal_tree, tree_args(mig_rate = -0.5), NULL,
       tree_says("mig_rate must be finite and not negative")),
  list("mig_rate NA", refusal_tree, tree_args(mig_rate = NA), NULL,
       tree_says("mig_rate must be finite and not negative")),
  list("mig_rate infinite", refusal_tree, tree_args(mig_rate = Inf), NULL,
       tree_says("mig_rate must be finite and not negative")),
  list("mut_rate negative", refusal_tree, tree_args(mut_rate = -1e-9), NULL,
       tree_says("mut_rate must be finite and not negative")),
  list("mut_rate NaN", refusal_tree, tree_args(mut_rate = NaN), NULL,
       tree_says("mut_rate must be finite and not negative")),
  list("mut_rate infinite", refusal_tree, tree_args(mut_rate = Inf), NULL,
       tree_says("mut_rate must be finite and not negative")),
  list("mig_rate whose event rates overflow", refusal_tree, tree_args(mig_rate = 1e308), NULL,
       tree_says("mig_rate is too large for the sample")),
  list("nrep negative", refusal_tree, tree_args(nrep = -1L), NULL,
       tree_says("nrep is -1 but must be at least 0")),
  list("mig_rate whose waiting times overflow", refusal_tree, tree_args(mig_rate = 5e-324), NULL,
       tree_says("mig_rate is too small for the times to stay finite")),
  list("tree no migration between sampled demes", refusal_tree, tree_args(mig_rate = 0), NULL,
       tree_says("mig_rate is 0 while several demes are sampled")),
  list("tree migration out of a single deme", refusal_tree,
       tree_args(npop = 1L, nsampled = 1L), NULL,
       tree_says("mig_rate is positive while the island has a single deme"))
)

test_that("every refusal prints its one message and leaves the files as promised", {
  for (case in refusal_cases) {
    name <- case[[1]]
    routine <- case[[2]]
    args <- case[[3]]
    expected_output <- refusal_old_table

    seeded <- refusal_call(routine, args, case[[4]])
    expect_identical(seeded$console, case[[5]], info = name)
    expect_identical(seeded$output, expected_output, info = name)
    # Refused before anything was simulated: not a single draw.
    expect_identical(seeded$seed_after, seeded$seed_before, info = name)
    if (!is.na(seeded$files_leaked)) expect_identical(seeded$files_leaked, 0L, info = name)

    unseeded <- refusal_call(routine, args, case[[4]], seed = FALSE)
    expect_identical(unseeded$console, case[[5]], info = name)
    expect_false(is.null(unseeded$seed_after), info = paste(name, "(random state handed back)"))
  }
})

test_that("values the island run can simulate pass the same checks", {
  # The rules' edges: migration 0 is fine with one sampled deme, a mutation
  # parameter 0 is fine, and a tiny positive migration is positive.
  accepted <- list(
    list(island_args(npop = 3L, nsampled = 1L), "0 0\n"),
    list(island_args(npop = 1L, nsampled = 1L), "0.5 0\n"),
    list(island_args(), "0 1e-300\n"),
    # The smallest migration parameters whose longest waiting time is finite.
    list(island_args(), "0 1.03e-307\n"),
    list(island_args(npop = 3L, nsampled = 1L, sample_size = 1L), "0 5e-324\n")
  )
  for (case in accepted) {
    run <- refusal_call(refusal_island, case[[1]], case[[2]])
    expect_identical(run$console, "", info = case[[2]])
    expect_length(strsplit(run$output, "\n", fixed = TRUE)[[1]], 2L)
  }
})

test_that("a Poisson count beyond an int stops the run and keeps the lines before it", {
  # The first data set has no mutations; in the second every branch of a whole
  # time unit or longer draws a count near 1e12.
  run <- refusal_call(refusal_island, island_args(nsets = 2L, nloci = 5L),
                      "0 1\n1e12 1\n")
  expect_identical(run$console, paste("SimulateIslandModel: a mutation count or an allele left",
                                      "the range of a 32-bit integer... the run was stopped\n"))
  lines <- strsplit(run$output, "\n", fixed = TRUE)[[1]]
  expect_length(lines, 2L)
  expect_match(lines[1], "^tot_nb_all")
  expect_match(lines[2], "^  1\\.000000\t")  # one allele everywhere without mutations

  tree <- refusal_call(refusal_tree, tree_args(mut_rate = 1e12, nrep = 50L))
  expect_identical(tree$console, paste("SimulateCoalescentTree: a mutation count or an allele",
                                       "left the range of a 32-bit integer... the run was",
                                       "stopped\n"))
  tree_lines <- if (nzchar(tree$output)) strsplit(tree$output, "\n", fixed = TRUE)[[1]] else character()
  expect_lt(length(tree_lines), 50L)
  expect_true(all(grepl("^( *[0-9]+\t){2}$", tree_lines)))
  if (!is.na(tree$files_leaked)) expect_identical(tree$files_leaked, 0L)
})

test_that("a run that cannot get its memory says so and returns", {
  skip_on_os("windows")
  skip_if(!nzchar(Sys.which("bash")), "no bash to limit the address space")
  # In a child R whose address space is capped, so that these allocations
  # fail however much memory the machine has.
  library_dir <- dirname(find.package("Tarnwick"))
  run_child <- function(routine, args, prior) {
    dir <- tempfile("memory-")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE))
    script <- file.path(dir, "call.R")
    writeLines(c(
      sprintf("library(Tarnwick, lib.loc = %s)", deparse(library_dir)),
      sprintf("setwd(%s)", deparse(dir)),
      if (!is.null(prior)) sprintf("writeLines(%s, 'prior_val.in')", deparse(prior)),
      sprintf("writeLines(%s, 'sim_stats.out')", deparse(sub("\n$", "", refusal_old_table))),
      sprintf("writeLines(%s, 'tmp.dat')", deparse(sub("\n$", "", refusal_old_table))),
      "set.seed(1)",
      "sink('console.txt')",
      sprintf("invisible(.C(%s, %s, PACKAGE = 'Tarnwick'))", deparse(routine),
              paste(vapply(args, deparse, ""), collapse = ", ")),
      "sink()",
      "cat('returned\\n', file = 'returned.txt')"
    ), script)
    status <- system2("bash", c("-c", shQuote(paste("ulimit -v 4000000;",
                                                     shQuote(file.path(R.home("bin"), "Rscript")),
                                                     "--vanilla", shQuote(script)))),
                      stdout = FALSE, stderr = FALSE)
    list(status = status,
         console = native_read_file(file.path(dir, "console.txt")),
         returned = file.exists(file.path(dir, "returned.txt")),
         table = native_read_file(file.path(dir, "sim_stats.out")),
         tmp = native_read_file(file.path(dir, "tmp.dat")))
  }

  island <- run_child(refusal_island, island_args(npop = 2e9, nsampled = 1L, sample_size = 1L),
                      "1 0.5")
  expect_identical(island$status, 0L)
  expect_true(island$returned)
  expect_identical(island$console, "SimulateIslandModel: not enough memory... the run was stopped\n")
  expect_identical(island$table, refusal_old_table)

  tree <- run_child(refusal_tree, tree_args(npop = 2L, nsampled = 1L, sample_size = 2^30), NULL)
  expect_identical(tree$status, 0L)
  expect_true(tree$returned)
  expect_identical(tree$console, "SimulateCoalescentTree: not enough memory... the run was stopped\n")
  expect_identical(tree$tmp, refusal_old_table)

  # Pools that a machine of this size could hold, but not a process capped at
  # 4 GB: refused as well, before anything is allocated or opened.
  for (case in list(list(refusal_island, island_args(npop = 4L, nsampled = 1L, sample_size = 2^25),
                         "1 0.5"),
                    list(refusal_tree, tree_args(npop = 4L, nsampled = 1L, sample_size = 2^25),
                         NULL))) {
    capped <- run_child(case[[1]], case[[2]], case[[3]])
    expect_identical(capped$status, 0L, info = case[[1]])
    expect_true(capped$returned, info = case[[1]])
    expect_identical(capped$console,
                     paste0(case[[1]], ": not enough memory... the run was stopped\n"))
    expect_identical(capped$table, refusal_old_table)
    expect_identical(capped$tmp, refusal_old_table)
  }
})

test_that("simulate_island_model refuses a sample beyond what the process may take", {
  skip_on_os("windows")
  skip_if(!nzchar(Sys.which("bash")), "no bash to limit the address space")
  # 2^26 genes at one locus: node pools of a few GB, which this machine's size
  # could hold but a child capped at 4 GB of address space may not.
  dir <- tempfile("memory-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  script <- file.path(dir, "call.R")
  writeLines(c(
    sprintf("library(Tarnwick, lib.loc = %s)", deparse(dirname(find.package("Tarnwick")))),
    "set.seed(1)",
    "e <- tryCatch(simulate_island_model(data.frame(mutation = 1, migration = 0), 'smm', 1, 1,",
    "                                    2^26, 1, progress = FALSE), error = identity)",
    "outcome <- list(class = class(e), message = conditionMessage(e), rows = nrow(e$partial))",
    sprintf("saveRDS(outcome, %s)", deparse(file.path(dir, "outcome.rds")))
  ), script)
  status <- system2("bash", c("-c", shQuote(paste("ulimit -v 4000000;",
                                                   shQuote(file.path(R.home("bin"), "Rscript")),
                                                   "--vanilla", shQuote(script)))),
                    stdout = FALSE, stderr = FALSE)
  expect_identical(status, 0L)
  outcome <- readRDS(file.path(dir, "outcome.rds"))
  expect_identical(outcome$class, c("tarnwick_error", "error", "condition"))
  expect_identical(outcome$message,
                   "the simulation stopped at row 1 of the prior: not enough memory")
  expect_identical(outcome$rows, 0L)
})
