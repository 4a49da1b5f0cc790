# Chunks of a prior run anywhere but on the caller's own stream: chunk i draws
# from a Mersenne-Twister state filled from the i-th L'Ecuyer-CMRG stream
# after one draw of the caller's seed, so the table depends on the seed and
# the number of chunks only, and rows come back in prior order.

interface_parallel_prior <- data.frame(mutation = seq(0.2, 2.4, by = 0.2),
                                       migration = rep(c(0.5, 1, 3), 4))

interface_run <- function(seed, ..., prior = interface_parallel_prior, progress = FALSE) {
  set.seed(seed)
  simulate_island_model(prior, "smm", npop = 8, nsampled = 3, sample_size = 5, nloci = 3,
                        progress = progress, ...)
}

# parallelly would ask the installed but unconfigured Slurm to expand the
# CPU list of this process, and warn when it cannot.
interface_with_plan <- function(strategy, run, ...) {
  options <- options(parallelly.slurm_expand_nodelist.manual = TRUE)
  on.exit(options(options), add = TRUE)
  old <- future::plan(strategy, ...)
  on.exit(future::plan(old), add = TRUE)
  run()
}

interface_user_cluster <- function(workers) {
  cl <- parallel::makePSOCKcluster(workers)
  parallel::clusterCall(cl, .libPaths, .libPaths())
  cl
}

# The table of a run with `chunks` chunks, as the help page defines it and
# without the package's chunk code: one integer drawn from the caller's
# stream seeds the first chunk's L'Ecuyer-CMRG stream, nextRNGStream() gives
# the next ones, and each chunk runs its consecutive rows on a Mersenne-
# Twister state whose 624 words are its stream's first 624 uniforms scaled
# to 32 bits (624 is the position that makes the generator refill its block
# before the first draw). Leaves .Random.seed as the documented run leaves it.
interface_documented_table <- function(seed, chunks, prior = interface_parallel_prior) {
  stopifnot(nrow(prior) %% chunks == 0)
  set.seed(seed)
  first_seed <- sample.int(.Machine$integer.max, 1L)
  saved <- .Random.seed
  on.exit(assign(".Random.seed", saved, envir = globalenv()), add = TRUE)
  set.seed(first_seed, kind = "L'Ecuyer-CMRG")
  stream <- .Random.seed
  rows <- split(seq_len(nrow(prior)), rep(seq_len(chunks), each = nrow(prior) / chunks))
  pieces <- lapply(rows, function(chunk_rows) {
    assign(".Random.seed", stream, envir = globalenv())
    words <- floor(runif(624) * 4294967296)
    words[words > 2147483647] <- words[words > 2147483647] - 4294967296
    assign(".Random.seed", c(10403L, 624L, as.integer(words)), envir = globalenv())
    stream <<- parallel::nextRNGStream(stream)
    simulate_island_model(prior[chunk_rows, ], "smm", 8, 3, 5, 3, progress = FALSE)
  })
  table <- do.call(rbind, unname(pieces))
  rownames(table) <- NULL
  table
}

# Waits (at most `seconds`) until each process has been handed the SIGINT sent
# to it and is back to waiting: no SIGINT pending in /proc/<pid>/status, and
# the process asleep. An R worker takes an interrupt as soon as it is handed
# one, whether it waits on its socket or computes (the engine asks every few
# thousand events), and sleeps again only once it is back in its loop.
interface_wait_interrupt_handled <- function(pids, seconds = 30) {
  settled <- function(pid) {
    status <- readLines(sprintf("/proc/%d/status", pid), warn = FALSE)
    field <- function(name) sub("^[^:]*:[[:space:]]*", "", grep(paste0("^", name, ":"), status,
                                                                 value = TRUE))
    sigint_pending <- vapply(c(field("SigPnd"), field("ShdPnd")), function(mask) {
      bitwAnd(strtoi(substring(mask, nchar(mask)), 16L), 2L) != 0L
    }, logical(1))
    !any(sigint_pending) && startsWith(field("State"), "S")
  }
  deadline <- Sys.time() + seconds
  repeat {
    if (all(vapply(pids, settled, logical(1)))) return(TRUE)
    if (Sys.time() > deadline) return(FALSE)
    Sys.sleep(0.01)
  }
}

# A process has ended when it is gone or a zombie: whatever adopted the
# workers may reap them only every second or two.
interface_ended <- function(pid) {
  state <- suppressWarnings(system2("ps", c("-o", "stat=", "-p", pid), stdout = TRUE,
                                    stderr = FALSE))
  length(state) == 0L || startsWith(trimws(state[1]), "Z")
}

interface_signal_interrupt <- function(...) {
  signalCondition(structure(class = c("interrupt", "condition"), list()))
}

test_that("a table depends on the seed and the number of chunks only, wherever the chunks run", {
  skip_if_not_installed("future.apply")
  one <- interface_user_cluster(1)
  on.exit(parallel::stopCluster(one), add = TRUE)
  backends <- list(
    "cl = 2" = function() interface_run(31, cl = 2, chunks = 4),
    "user cluster of one worker" = function() interface_run(31, cl = one, chunks = 4),
    "future, multisession" = function() {
      interface_with_plan(future::multisession, function() {
        interface_run(31, cl = "future", chunks = 4)
      }, workers = 2)
    },
    "future, cluster on localhost" = function() {
      interface_with_plan(future::cluster, function() {
        interface_run(31, cl = "future", chunks = 4)
      }, workers = rep("localhost", 2))
    },
    "array pieces bound by rbind" = function() {
      do.call(rbind, lapply(1:4, function(i) interface_run(31, chunks = 4, chunk = i)))
    }
  )
  kind <- RNGkind()
  backends[["future, sequential"]] <- function() {
    interface_with_plan(future::sequential, function() {
      interface_run(31, cl = "future", chunks = 4)
    })
  }
  expected <- interface_documented_table(31, 4)
  for (backend in names(backends)) {
    expect_identical(backends[[backend]](), expected, label = backend)
  }
  expect_identical(RNGkind(), kind)
  expect_identical(names(expected)[1:3], c("mutation", "migration", "tot_nb_all"))
  expect_identical(expected$mutation, interface_parallel_prior$mutation)
  expect_false(identical(interface_run(32, cl = 2, chunks = 4), expected))
  expect_false(identical(interface_run(31, cl = 2, chunks = 3), expected))
})

test_that("the caller's stream moves by one draw, and chunk i draws from the documented state", {
  parallel_table <- interface_run(33, cl = 2, chunks = 3)
  after_parallel <- .Random.seed
  serial_table <- interface_documented_table(33, 3)
  expect_identical(after_parallel, .Random.seed)
  expect_identical(parallel_table, serial_table)
})

test_that("chunk streams are reproducible for a seed and number of chunks and differ between chunks", {
  first_draws <- function(seed, chunks) {
    set.seed(seed)
    streams <- Tarnwick:::chunk_streams(chunks)
    saved <- .Random.seed
    on.exit(assign(".Random.seed", saved, envir = globalenv()), add = TRUE)
    vapply(streams, function(stream) {
      assign(".Random.seed", Tarnwick:::chunk_generator_state(stream), envir = globalenv())
      expect_identical(RNGkind()[1], "Mersenne-Twister")
      runif(5)
    }, numeric(5))
  }
  draws <- first_draws(7, 6)
  expect_identical(first_draws(7, 6), draws)
  expect_identical(first_draws(7, 3), draws[, 1:3])
  expect_false(any(draws[1, 1] == draws[, -1]))
  expect_length(unique(as.vector(draws)), length(draws))
  expect_false(isTRUE(all.equal(first_draws(8, 6), draws)))
})

test_that("a failing chunk stops the run with an error that names the row, with the rows done", {
  # Lifted, so that the run itself meets the overflow the bound on the
  # expected work would refuse up front.
  lifted <- options(tarnwick.max_events = Inf)
  on.exit(options(lifted), add = TRUE)
  prior <- interface_parallel_prior
  prior$mutation[8] <- 1e12
  failure <- tryCatch(interface_run(34, prior = prior, cl = 2, chunks = 3),
                      tarnwick_error = function(e) e)
  expect_identical(conditionMessage(failure), paste(
    "the simulation stopped at row 8 of the prior: a mutation count or an allele left the",
    "range of a 32-bit integer"
  ))
  # The rows of the chunk before and of the failing chunk's own first rows.
  expect_identical(nrow(failure$partial), 7L)
  expect_identical(failure$partial$mutation, prior$mutation[1:7])
})

test_that("progress shows chunk by chunk and changes nothing in the table", {
  quiet <- interface_run(35, cl = 2)
  expect_identical(interface_run(35, cl = 2, chunks = 16), quiet)
  shown <- capture.output(with_bar <- interface_run(35, cl = 2, progress = TRUE))
  expect_identical(with_bar, quiet)
  steps <- regmatches(shown, gregexpr("[0-9]+%", shown))
  expect_gte(length(unique(unlist(steps))), 8)

  skip_if_not_installed("progressr")
  skip_if_not_installed("future.apply")
  # progressr reports only where asked to, which a non-interactive session is not.
  options <- options(progressr.enable = TRUE)
  on.exit(options(options), add = TRUE)
  signalled <- 0L
  with_progressr <- interface_with_plan(future::sequential, function() {
    withCallingHandlers(
      interface_run(35, cl = "future", chunks = 6, progress = TRUE),
      progression = function(condition) {
        if (identical(condition$type, "update")) signalled <<- signalled + 1L
      }
    )
  })
  expect_identical(signalled, 6L)
  expect_identical(with_progressr, interface_run(35, cl = "future", chunks = 6))
})

test_that("a call after an interrupted one on the user's cluster returns its own table", {
  cl <- interface_user_cluster(2)
  on.exit(parallel::stopCluster(cl), add = TRUE)
  pids <- unlist(parallel::clusterCall(cl, Sys.getpid))
  # The first chunk comes back at once and the interrupt follows; the second
  # (half a second of work) is then still running on the other worker.
  heavy <- data.frame(mutation = 2, migration = c(1, rep(1e5, 7)))
  small <- interface_parallel_prior[1:10, ]
  expected <- interface_run(37, prior = small, cl = 2, chunks = 4)
  on.exit(Tarnwick:::set_chunk_hook(NULL), add = TRUE)
  # The workers finish the chunks of the interrupted call, or drop them
  # unanswered when Ctrl-C reaches them too; this session may also have
  # forgotten what they owe. In no case do their results reach the second
  # table, and the cluster answers its user afterwards.
  for (case in c("finished", "dropped", "forgotten")) {
    Tarnwick:::set_chunk_hook(interface_signal_interrupt)
    expect_message(
      outcome <- tryCatch(interface_run(36, prior = heavy, cl = cl, chunks = 8),
                          interrupt = function(e) "interrupted"),
      "may still be running chunk"
    )
    expect_identical(outcome, "interrupted")
    Tarnwick:::set_chunk_hook(NULL)
    if (case == "dropped") {
      tools::pskill(pids, tools::SIGINT)
      expect_true(interface_wait_interrupt_handled(pids), label = "the workers took the interrupt")
    }
    if (case == "forgotten") assign("outstanding", list(), envir = Tarnwick:::.tarnwick_state)
    second <- suppressMessages(interface_run(37, prior = small, cl = cl, chunks = 4))
    expect_identical(second, expected, label = case)
    expect_identical(parallel::clusterEvalQ(cl, "ready"), list("ready", "ready"), label = case)
  }
})

test_that("an interrupted call stops the workers it started", {
  pids <- NULL
  on.exit(Tarnwick:::set_chunk_hook(NULL), add = TRUE)
  Tarnwick:::set_chunk_hook(function(i) {
    pids <<- Tarnwick:::.tarnwick_state$local_pids
    interface_signal_interrupt()
  })
  heavy <- data.frame(mutation = rep(2, 16), migration = rep(c(0.5, 2), 8))
  outcome <- tryCatch(interface_run(38, prior = heavy, cl = 2, chunks = 8),
                      interrupt = function(e) "interrupted")
  expect_identical(outcome, "interrupted")
  expect_length(pids, 2)
  expect_true(all(vapply(pids, interface_ended, logical(1))))
})

test_that("an interrupted simulate_scenarios(cl = n) stops its workers and says nothing of them", {
  pids <- NULL
  on.exit(Tarnwick:::set_chunk_hook(NULL), add = TRUE)
  Tarnwick:::set_chunk_hook(function(i) {
    pids <<- Tarnwick:::.tarnwick_state$local_pids
    interface_signal_interrupt()
  })
  scenarios <- list(a = list(model = "smm", npop = 8, nsampled = 2, sample_size = 4, nloci = 2,
                             mutation = c(1, 2), migration = c(1e4, 2e4)))
  messages <- character()
  outcome <- withCallingHandlers(
    tryCatch(simulate_scenarios(scenarios, 16, cl = 2, chunks = 8, progress = FALSE),
             interrupt = function(e) "interrupted"),
    message = function(m) {
      messages <<- c(messages, conditionMessage(m))
      invokeRestart("muffleMessage")
    })
  expect_identical(outcome, "interrupted")
  # The call's own workers are stopped with it: nothing to wait for.
  expect_identical(messages, character())
  expect_length(pids, 2)
  expect_true(all(vapply(pids, interface_ended, logical(1))))
  expect_identical(Tarnwick:::.tarnwick_state$outstanding, list())
})

test_that("workers load Tarnwick from the library the caller loaded it from", {
  library <- dirname(getNamespaceInfo("Tarnwick", "path"))
  expected <- interface_run(39, cl = 2, chunks = 2)
  expected_file <- tempfile(fileext = ".rds")
  saveRDS(expected, expected_file)
  script <- tempfile(fileext = ".R")
  writeLines(c(
    sprintf("library(Tarnwick, lib.loc = %s)", deparse(library)),
    sprintf("stopifnot(!(%s %%in%% .libPaths()))", deparse(library)),
    "prior <- data.frame(mutation = seq(0.2, 2.4, by = 0.2), migration = rep(c(0.5, 1, 3), 4))",
    "set.seed(39)",
    "table <- simulate_island_model(prior, 'smm', 8, 3, 5, 3, progress = FALSE, cl = 2,",
    "                               chunks = 2)",
    sprintf("cat(identical(table, readRDS(%s)))", deparse(expected_file))
  ), script)
  output <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
                    stdout = TRUE, stderr = TRUE,
                    env = c("R_LIBS=", "R_LIBS_USER="))
  expect_identical(tail(output, 1), "TRUE")
})

test_that("a worker that cannot find Tarnwick is given the caller's library", {
  # The worker's default libraries are those of this session without
  # Tarnwick: a library of links to every other package they hold, so that
  # the worker finds the packages Tarnwick needs but not Tarnwick, wherever
  # it is installed.
  farm <- tempfile("library-without-tarnwick-")
  dir.create(farm)
  on.exit(unlink(farm, recursive = TRUE), add = TRUE)
  # Every library this session sees: R CMD check runs the tests with its
  # own R_LIBS_SITE and R_LIBS_USER, so the variables alone can miss where
  # the imports are.
  user_library <- strsplit(Sys.getenv("R_LIBS_USER"), .Platform$path.sep)[[1]]
  for (library in setdiff(unique(c(.libPaths(), user_library, .Library.site)), .Library)) {
    for (package in list.files(path.expand(library))) {
      link <- file.path(farm, package)
      if (package != "Tarnwick" && !file.exists(link)) {
        file.symlink(file.path(path.expand(library), package), link)
      }
    }
  }
  variables <- c("R_LIBS", "R_LIBS_USER", "R_LIBS_SITE")
  inherited <- Sys.getenv(variables, unset = NA, names = TRUE)
  Sys.setenv(R_LIBS = "", R_LIBS_USER = file.path(farm, "none"), R_LIBS_SITE = farm)
  bare <- tryCatch(parallel::makePSOCKcluster(1), finally = {
    for (name in variables) {
      if (is.na(inherited[[name]])) {
        Sys.unsetenv(name)
      } else {
        do.call(Sys.setenv, as.list(inherited[name]))
      }
    }
  })
  on.exit(parallel::stopCluster(bare), add = TRUE)
  expect_false(parallel::clusterEvalQ(bare, requireNamespace("Tarnwick", quietly = TRUE))[[1]])
  expect_true(parallel::clusterEvalQ(bare, requireNamespace("filelock", quietly = TRUE))[[1]])
  expect_identical(interface_run(36, cl = bare, chunks = 2),
                   interface_run(36, cl = 2, chunks = 2))
})

test_that("cl = n starts its workers when another process holds parallel's port", {
  # The port parallel listens on for this session's workers, held as another
  # R session starting its own workers would hold it.
  expected <- interface_run(41, cl = 2, chunks = 2)
  holder <- serverSocket(parallel:::defaultClusterOptions$port)
  on.exit(close(holder), add = TRUE)
  expect_identical(interface_run(41, cl = 2, chunks = 2), expected)
})
