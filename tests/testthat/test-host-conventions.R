# How the library behaves as a guest of R: what .C can reach, how arguments
# and the random-number state travel, what reaches the console, and which
# names the shared object exports.

host_exported_names <- c(
  "R_init_Tarnwick", "SimulateIslandModel", "SimulateCoalescentTree",
  "build_tree_Hudson", "BuildTreeHudson", "mutation", "add_mutations", "AddMutations",
  "Mutation", "compute_locus_specific_statistics", "compute_multilocus_statistics",
  "write_outputs", "WriteOutputs", "deme", "k_iam", "priorfile", "outfile", "population",
  "outputfile")
host_routines <- c("SimulateIslandModel", "SimulateCoalescentTree")

host_island_args <- list(1L, 2L, 3L, 3L, 2L, 4L)  # nsets, model, npop, nloci, nsampled, sample_size
host_tree_args <- list(3L, 5L, 0.5, 0.2, 2L, 3L, 4L)

host_call <- function(routine, args) {
  do.call(.C, c(list(routine), args, list(PACKAGE = "Tarnwick")))
}

test_that("only the two registered routines resolve through .C", {
  for (name in host_routines) {
    expect_true(is.loaded(name, PACKAGE = "Tarnwick"), info = name)
  }
  for (name in setdiff(host_exported_names, host_routines)) {
    expect_false(is.loaded(name, PACKAGE = "Tarnwick"), info = name)
  }
  expect_error(.C("build_tree_Hudson", PACKAGE = "Tarnwick"), "not available")
  expect_error(.C("write_outputs", PACKAGE = "Tarnwick"), "not available")
})

test_that("R refuses a wrong number of arguments before the routine runs", {
  in_private_directory(function() {
    native_write_file("prior_val.in", "1 1\n")
    for (n in c(5, 7)) {
      args <- rep(list(1L), n)
      expect_error(host_call("SimulateIslandModel", args), "Incorrect number of arguments")
    }
    for (n in c(6, 8)) {
      args <- rep(list(1L), n)
      expect_error(host_call("SimulateCoalescentTree", args), "Incorrect number of arguments")
    }
    # Neither routine got as far as opening its output file.
    expect_false(file.exists("sim_stats.out"))
    expect_false(file.exists("tmp.dat"))
  })
})

test_that("argument vectors come back unchanged", {
  island <- native_run_island(rbind(c(1, 1)), model = 2, npop = 3, nloci = 3, nsampled = 2,
                              sample_size = 4, seed = 1)
  expect_identical(island$returned, island$args)
  tree <- native_run_tree(3, 5, 0.5, 0.2, 2, 3, 4, seed = 1)
  expect_identical(tree$returned, tree$args)
})

test_that("vectors longer than one are read at their first element", {
  in_private_directory(function() {
    native_write_file("prior_val.in", "1 1\n2 0.5\n")
    short <- list(2L, 1L, 3L, 3L, 2L, 4L)
    long <- lapply(short, function(x) c(x, 7L, -1L))
    native_seed(3)
    host_call("SimulateIslandModel", short)
    short_table <- native_read_file("sim_stats.out")
    native_seed(3)
    returned <- host_call("SimulateIslandModel", long)
    expect_identical(native_read_file("sim_stats.out"), short_table)
    expect_identical(returned, long)
  })
  in_private_directory(function() {
    long <- list(c(3L, 1L), c(5L, 0L), c(0.5, -1), c(0.2, 9), c(2L, 5L), c(3L, 0L),
                 c(4L, 100L))
    native_seed(3)
    host_call("SimulateCoalescentTree", lapply(long, `[`, 1))
    short_output <- native_read_file("tmp.dat")
    native_seed(3)
    returned <- host_call("SimulateCoalescentTree", long)
    expect_identical(native_read_file("tmp.dat"), short_output)
    expect_identical(returned, long)
  })
})

test_that("a call that draws nothing hands R's random state back untouched", {
  native_seed(1)
  expected <- runif(1)
  # No prior file: the island run stops before any draw.
  native_seed(1)
  native_run_island(NULL, nsets = 1, model = 0, npop = 2, nloci = 2, nsampled = 2,
                    sample_size = 3)
  expect_identical(runif(1), expected)
  # A refused tree run: nothing is simulated.
  native_seed(1)
  native_run_tree(2, 0, 0.5, 0.2, 2, 3, 4)
  expect_identical(runif(1), expected)
})

test_that("a call that draws leaves the stream where its draws end", {
  # Two genes in one deme, no migration and no mutation: one coalescence
  # (waiting time, event, two distinct indices) and two Poisson draws of mean 0.
  native_seed(1)
  ref_tree_run(1, 5, 0, 0, 1, 2, 1)
  expected_next <- runif(1)
  native_seed(1)
  run <- native_run_tree(1, 5, 0, 0, 1, 2, 1)
  expect_identical(run$output, "       2\t\n")
  expect_identical(runif(1), expected_next)

  native_seed(2)
  ref_island_run(rbind(c(2, 1)), model = 1, npop = 3, nloci = 2, nsampled = 2,
                 sample_size = 3)
  expected_next <- runif(1)
  native_seed(2)
  native_run_island(rbind(c(2, 1)), model = 1, npop = 3, nloci = 2, nsampled = 2,
                    sample_size = 3)
  expect_identical(runif(1), expected_next)
})

test_that("every message is printed once and ends with a newline; a good run prints nothing", {
  messages <- list(
    "missing prior file" = list(
      run = function() native_run_island(NULL, nsets = 1, model = 0, npop = 2, nloci = 1,
                                         nsampled = 2, sample_size = 3),
      text = "prior_val.in: file not found... Run the generate.prior() function first...\n"),
    "too few prior lines" = list(
      run = function() native_run_island("1 1\n", nsets = 2, model = 0, npop = 2,
                                         nloci = 1, nsampled = 2, sample_size = 3),
      text = paste0("prior_val.in: the number of lines (1) is lower than expected... ",
                    "Please check the prior file\n")),
    "a line with three numbers" = list(
      run = function() native_run_island("1 1\n1 2 3\n", nsets = 2, model = 0, npop = 2,
                                         nloci = 1, nsampled = 2, sample_size = 3),
      text = paste0("prior_val.in: the number of columns at line no. 2 is larger than ",
                    "expected... Please check the prior file\n")),
    "a letter where a number belongs" = list(
      run = function() native_run_island("1 x\n", nsets = 1, model = 0, npop = 2,
                                         nloci = 1, nsampled = 2, sample_size = 3),
      text = paste0("prior_val.in: unexpected character at line no. 1... ",
                    "Please check the prior file\n")),
    "island run without demes" = list(
      run = function() native_run_island("1 1\n", nsets = 1, model = 0, npop = 0,
                                         nloci = 1, nsampled = 1, sample_size = 3),
      text = NULL),
    "tree run without genes" = list(
      run = function() native_run_tree(2, 5, 0.5, 0.2, 2, 0, 3),
      text = NULL)
  )
  for (name in names(messages)) {
    printed <- messages[[name]]$run()$console
    expect_match(printed, "^[^\n]+\n$", info = name)
    if (!is.null(messages[[name]]$text)) {
      expect_identical(printed, messages[[name]]$text, info = name)
    }
  }
  good <- native_run_island("1 1\n", nsets = 1, model = 0, npop = 2, nloci = 1,
                            nsampled = 2, sample_size = 3, seed = 1)
  expect_identical(good$console, "")
})

test_that("the shared object exports exactly the names of the interface", {
  # The dynamic symbol table of an ELF shared object, as GNU nm lists it.
  skip_on_os(c("windows", "mac", "solaris"))
  nm <- Sys.which("nm")
  skip_if(!nzchar(nm), "nm is not installed")
  so <- system.file("libs", "Tarnwick.so", package = "Tarnwick")
  skip_if(!nzchar(so), "the installed package has no Tarnwick.so")
  listing <- system2(nm, c("-D", "--defined-only", shQuote(so)), stdout = TRUE)
  names <- vapply(strsplit(trimws(listing), "[[:space:]]+"), function(f) f[length(f)], "")
  toolchain <- c("_init", "_fini", "__bss_start", "_edata", "_end", "__end__",
                 "__bss_start__", "_bss_end__", "__bss_end__")
  # Anything else, a mangled C++ helper included, would be a leak.
  ours <- setdiff(names, toolchain)
  expect_setequal(ours, host_exported_names)
  expect_length(ours, 19)
})
