# The files the functions leave where the user asked: whole or not at all,
# the prior and the table of a run replaced together, a failed write an error
# that names the file and keeps the computed result, and writers of one
# directory excluding each other.

files_listing <- function(dir) sort(list.files(dir, all.files = TRUE, no.. = TRUE))

files_contents <- function(dir, names) {
  lapply(stats::setNames(file.path(dir, names), names), function(path) {
    if (file.exists(path)) readBin(path, "raw", file.size(path)) else NULL
  })
}

# Writes are made to fail in one of two ways. Where a tmpfs can be mounted
# (root on Linux), the directory is a tmpfs of 1 MB, filled but for `room` KB
# before the failing call. Elsewhere (or with TARNWICK_TEST_NO_MOUNT=true), the
# failing call runs in a child R process whose file-size limit (RLIMIT_FSIZE,
# with SIGXFSZ ignored) of `room` KB the new files exceed. Only where neither
# can be had is the test skipped. `body(dir, limited, fail)` lays out the old files in
# `dir` and calls `fail(code, compute, room)`, which runs `code` (R code that
# writes, with `dir` set) after set.seed(2) and returns the error's class and
# message and whether its field `result` is what `compute` gives after
# set.seed(2).
files_with_failing_writes <- function(body) {
  skip_on_os(c("windows", "mac", "solaris"))
  dir <- tempfile("failing-writes-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  mounted <- !identical(Sys.getenv("TARNWICK_TEST_NO_MOUNT"), "true") &&
    nzchar(Sys.which("mount")) && nzchar(Sys.which("umount")) &&
    identical(suppressWarnings(system2("mount", c("-t", "tmpfs", "-o", "size=1m", "tmpfs", dir),
                                       stdout = FALSE, stderr = FALSE)), 0L)
  if (mounted) {
    on.exit(system2("umount", dir, stdout = FALSE, stderr = FALSE), add = FALSE)
    on.exit(unlink(dir, recursive = TRUE), add = TRUE)
    body(dir, limited = FALSE, function(code, compute, room = 0) {
      files_fill_disk(dir, ceiling(room / 4))
      set.seed(2)
      expected <- eval(str2lang(compute))
      set.seed(2)
      err <- tryCatch(eval(str2lang(code)), error = identity)
      list(class = class(err), message = conditionMessage(err),
           kept = identical(err$result, expected))
    })
    return(invisible())
  }
  skip_if(!nzchar(Sys.which("bash")),
          "neither a small tmpfs nor a file-size limit can be had here to make writes fail")
  body(dir, limited = TRUE, function(code, compute, room = 1) {
    outcome <- tempfile("outcome-")
    script <- tempfile("failing-write-", fileext = ".R")
    on.exit(unlink(c(outcome, script)))
    writeLines(c(
      sprintf("library(Tarnwick, lib.loc = %s)", deparse(dirname(find.package("Tarnwick")))),
      sprintf("dir <- %s", deparse(dir)),
      sprintf("set.seed(2); expected <- %s", compute),
      sprintf("set.seed(2); err <- tryCatch(%s, error = identity)", code),
      sprintf("writeLines(c(paste(class(err), collapse = ' '), conditionMessage(err),
                            identical(err$result, expected)), %s)", deparse(outcome))
    ), script)
    command <- sprintf("trap '' XFSZ; ulimit -f %d; %s --vanilla %s", room,
                       shQuote(file.path(R.home("bin"), "Rscript")), shQuote(script))
    system2("bash", c("-c", shQuote(command)), stdout = FALSE, stderr = FALSE)
    lines <- readLines(outcome)
    list(class = strsplit(lines[1], " ")[[1]], message = lines[2], kept = lines[3] == "TRUE")
  })
}

# Fills the disk of `dir` but for `spare` pages of 4 KB, which stay free.
files_fill_disk <- function(dir, spare = 0) {
  reserve <- file.path(dir, "reserve")
  if (spare > 0) writeBin(raw(4096 * spare), reserve)
  con <- file(file.path(dir, "filler"), "wb")
  for (i in seq_len(300)) suppressWarnings(try(writeBin(raw(4096), con), silent = TRUE))
  suppressWarnings(try(close(con), silent = TRUE))
  unlink(reserve)
}

files_island_call <- function(nsets, dir = NULL) {
  simulate_island_model(nsets, "smm", 4, 2, 3, 2, dir = dir, progress = FALSE,
                        mutation = c(0.1, 1), migration = c(0.5, 2))
}

# A directory holding the files of a run of 5 data sets (seed 1), removed when
# the calling test ends, and those files' contents.
files_earlier_run <- function(envir = parent.frame()) {
  dir <- tempfile()
  dir.create(dir)
  do.call(on.exit, list(bquote(unlink(.(dir), recursive = TRUE)), add = TRUE), envir = envir)
  set.seed(1)
  files_island_call(5, dir)
  list(dir = dir, old = files_contents(dir, c("prior_val.in", "sim_stats.out")))
}

# Each writing function: the code that writes, the files it writes, and the
# same call without a file, whose value the error must carry.
files_island_code <- function(nsets, dir) {
  sprintf(paste0("simulate_island_model(%d, 'smm', 4, 2, 3, 2, dir = %s, progress = FALSE, ",
                 "mutation = c(0.1, 1), migration = c(0.5, 2))"), nsets, dir)
}
files_writers <- list(
  list(what = "simulate_island_model", names = c("prior_val.in", "sim_stats.out"),
       write = files_island_code(150, "dir"), compute = files_island_code(150, "NULL")),
  list(what = "generate.prior", names = "prior_val.in",
       write = "generate.prior(2000, c(0, 1), c(0, 1), file = file.path(dir, 'prior_val.in'))",
       compute = "generate.prior(2000, c(0, 1), c(0, 1))"),
  list(what = "simulate_coalescent_tree", names = "tmp.dat",
       write = "simulate_coalescent_tree(3, 10, 0.5, 0.1, 2, 3, 2000, dir = dir)",
       compute = "simulate_coalescent_tree(3, 10, 0.5, 0.1, 2, 3, 2000)")
)

test_that("a failed write is an error naming the file, the result kept and the old files intact", {
  for (writer in files_writers) {
    files_with_failing_writes(function(dir, limited, fail) {
      # Under a file-size limit the tree run's own output in its private
      # directory fails first; only a full disk reaches its writer.
      if (limited && writer$what == "simulate_coalescent_tree") return()
      set.seed(1)
      eval(str2lang(writer$write))  # the good files of an earlier call
      old <- files_contents(dir, writer$names)
      outcome <- fail(writer$write, writer$compute)
      expect_identical(outcome$class, c("tarnwick_error", "error", "condition"),
                       info = writer$what)
      expect_match(outcome$message, sprintf(paste0(
        "^could not write '%s': .*(No space left on device|File too large); ",
        "nothing in '%s' was changed"
      ), file.path(dir, writer$names[1]), dir), info = writer$what)
      expect_true(outcome$kept, info = paste(writer$what, "(the result in the error)"))
      expect_identical(files_contents(dir, writer$names), old, info = writer$what)
      expect_identical(setdiff(files_listing(dir), c("filler", writer$names)), ".tarnwick.lock",
                       info = paste(writer$what, "(no temporary left)"))
    })
  }
})

test_that("the prior and the table are replaced together or not at all", {
  files_with_failing_writes(function(dir, limited, fail) {
    set.seed(1)
    files_island_call(20, dir)
    old <- files_contents(dir, c("prior_val.in", "sim_stats.out"))
    # Room for the new prior file (6 KB) but not for the table (16 KB).
    outcome <- fail(files_island_code(150, "dir"), files_island_code(150, "NULL"), room = 12)
    expect_match(outcome$message,
                 sprintf("^could not write '%s'", file.path(dir, "sim_stats.out")))
    expect_true(outcome$kept)
    expect_identical(files_contents(dir, c("prior_val.in", "sim_stats.out")), old)
  })
})

test_that("a name taken by a directory is refused before anything is replaced", {
  earlier <- files_earlier_run()
  dir <- earlier$dir
  old <- earlier$old
  unlink(file.path(dir, "sim_stats.out"))
  dir.create(file.path(dir, "sim_stats.out"))
  err <- tryCatch(files_island_call(8, dir), error = identity)
  expect_identical(conditionMessage(err), sprintf(paste0(
    "cannot write '%s': a directory of that name is in the way; nothing in '%s' was changed ",
    "(the computed result is in the error's field 'result')"
  ), file.path(dir, "sim_stats.out"), dir))
  expect_identical(nrow(err$result), 8L)
  expect_identical(files_contents(dir, "prior_val.in"), old["prior_val.in"])
  expect_identical(files_listing(dir), c(".tarnwick.lock", "prior_val.in", "sim_stats.out"))
})

test_that("a run of SNP loci beside an earlier table is refused, leaving the pair as it was", {
  earlier <- files_earlier_run()
  dir <- earlier$dir
  old <- earlier$old
  table <- file.path(dir, "sim_stats.out")
  problem <- sprintf(paste0(
    "'%s' holds the table of an earlier run; SNP loci write no such table, so their prior ",
    "would be left beside it: move it away or choose another 'dir'"
  ), table)
  runs <- list(
    quote(simulate_island_model(data.frame(mutation = 1, migration = 1), "snp", 2,
                                sample_size = 4, nloci = 3, dir = dir, progress = FALSE)),
    quote(simulate_demography(data.frame(mutation = 1), demography(c(A = 1)), "snp",
                              sample_size = c(A = 4), nloci = 3, dir = dir, progress = FALSE))
  )
  for (run in runs) {
    seed_before <- .Random.seed
    expect_error(eval(run), problem, fixed = TRUE)
    expect_identical(.Random.seed, seed_before)
    expect_identical(files_contents(dir, c("prior_val.in", "sim_stats.out")), old)
  }
  # A table that appears while the run simulates is seen under the lock,
  # and the simulated table is kept in the error.
  err <- tryCatch(Tarnwick:::write_run_files(dir, list("prior_val.in" = "1 1"),
                                             result = "computed", call = NULL,
                                             absent = "sim_stats.out"),
                  error = identity)
  expect_match(conditionMessage(err), problem, fixed = TRUE)
  expect_identical(err$result, "computed")
  expect_identical(files_contents(dir, c("prior_val.in", "sim_stats.out")), old)
  # Without the earlier table the run writes its prior alone.
  unlink(table)
  simulate_island_model(data.frame(mutation = 1, migration = 1), "snp", 2, sample_size = 4,
                        nloci = 3, dir = dir, progress = FALSE)
  expect_identical(files_listing(dir), c(".tarnwick.lock", "prior_val.in"))
})

test_that("a rename that fails puts back the files already replaced", {
  dir <- tempfile()
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  writeLines("old prior", file.path(dir, "prior_val.in"))
  new_prior <- file.path(dir, ".prior-new")
  writeLines("new prior", new_prior)
  missing_table <- file.path(dir, ".table-new")  # never written: its rename fails
  failure <- function(message) stop(message)
  expect_error(Tarnwick:::replace_files(file.path(dir, c("prior_val.in", "sim_stats.out")),
                                        c(new_prior, missing_table), failure),
               "^could not put '.*sim_stats.out' in place")
  expect_identical(readLines(file.path(dir, "prior_val.in")), "old prior")
  expect_identical(files_listing(dir), "prior_val.in")
})

test_that("generate.prior and the file argument: nothing written unless a file is named", {
  dir <- tempfile()
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  expect_error(generate.prior(2, c(0, 1), c(0, 1), file = dir),
               "'file' must be NULL or the path of a file in an existing directory",
               fixed = TRUE)
  expect_identical(files_listing(dir), character())
})

# Child R processes, started together; each runs `body` (R code) with the
# package loaded and `dir` set, and writes "done" when it is through. Waits
# for all of them (at most a minute) and returns their exit statuses.
files_children <- function(dir, bodies) {
  library_dir <- dirname(find.package("Tarnwick"))
  rscript <- file.path(R.home("bin"), "Rscript")
  scripts <- character()
  for (i in seq_along(bodies)) {
    scripts[i] <- file.path(tempdir(), sprintf("files-child-%d-%s.R", i, basename(dir)))
    writeLines(c(sprintf("library(Tarnwick, lib.loc = %s)", deparse(library_dir)),
                 sprintf("dir <- %s", deparse(dir)),
                 sprintf("me <- %d", i),
                 sprintf("writeLines(as.character(Sys.getpid()), file.path(tempdir(), 'pid'))"),
                 bodies[[i]],
                 sprintf("writeLines('done', %s)", deparse(paste0(scripts[i], ".done")))),
               scripts[i])
  }
  command <- paste(c(sprintf("%s --vanilla %s & ", shQuote(rscript), shQuote(scripts)), "wait"),
                   collapse = "")
  list(scripts = scripts, start = function() system2("bash", c("-c", shQuote(command)),
                                                     wait = FALSE, stdout = FALSE,
                                                     stderr = FALSE),
       done = function() all(file.exists(paste0(scripts, ".done"))),
       clean = function() unlink(c(scripts, paste0(scripts, ".done"))))
}

# Polls `condition` until it holds, at most `seconds`; whether it held.
files_wait_until <- function(condition, seconds = 60) {
  deadline <- Sys.time() + seconds
  while (!condition() && Sys.time() < deadline) Sys.sleep(0.01)
  condition()
}

files_wait <- function(children, seconds = 60) files_wait_until(children$done, seconds)

test_that("two processes writing one directory leave consistent pairs, every time", {
  dir <- tempfile()
  dir.create(dir)
  sync <- paste0(dir, "-sync")
  dir.create(sync)
  on.exit(unlink(c(dir, sync), recursive = TRUE), add = TRUE)
  # Writer 1 writes 40 data sets with mutation below 1, writer 2 writes 60
  # with mutation from 5: a pair from one writer is told apart at a glance.
  # Both wait after their first table until this process has checked a pair
  # once, so that one check at least falls while both are at work; then they
  # go on and the checks interleave with their writes as they happen to.
  body <- c(
    "sizes <- c(40, 60); low <- c(0, 5)",
    sprintf("sync <- %s", deparse(sync)),
    "for (trial in 1:12) {",
    "  set.seed(100 * me + trial)",
    "  simulate_island_model(sizes[me], 'iam', 3, 2, 3, 1, dir = dir, progress = FALSE,",
    "                        mutation = low[me] + c(0, 0.9), migration = c(0.5, 2))",
    "  if (trial == 1) {",
    "    writeLines('written', file.path(sync, paste0('written-', me)))",
    "    deadline <- Sys.time() + 60",
    "    while (!file.exists(file.path(sync, 'checked')) && Sys.time() < deadline) Sys.sleep(0.01)",
    "  }",
    "}"
  )
  children <- files_children(dir, list(body, body))
  on.exit(children$clean(), add = TRUE)
  children$start()
  check_pair <- function() {
    prior <- readLines(file.path(dir, "prior_val.in"))
    table <- readLines(file.path(dir, "sim_stats.out"))
    mutation <- as.numeric(sub(" .*", "", prior))
    writer <- if (all(mutation < 1)) 40L else if (all(mutation >= 5)) 60L else NA_integer_
    expect_identical(length(prior), writer)
    expect_identical(length(table), length(prior) + 1L)
  }
  lock_path <- file.path(dir, ".tarnwick.lock")
  check_under_lock <- function() {
    lock <- filelock::lock(lock_path, exclusive = FALSE, timeout = 5000)
    if (is.null(lock)) return(0L)
    on.exit(filelock::unlock(lock))
    check_pair()
    1L
  }
  both_written <- function() all(file.exists(file.path(sync, c("written-1", "written-2"))))
  expect_true(files_wait_until(both_written), label = "both writers wrote their first table")
  pairs <- check_under_lock()
  expect_identical(pairs, 1L)
  file.create(file.path(sync, "checked"))
  while (!children$done()) {
    if (file.exists(file.path(dir, "sim_stats.out"))) pairs <- pairs + check_under_lock()
    Sys.sleep(0.01)
  }
  expect_true(files_wait(children))
  check_pair()
  expect_identical(files_listing(dir), c(".tarnwick.lock", "prior_val.in", "sim_stats.out"))
})

test_that("a second writer waits for the first, or fails saying so after the timeout", {
  earlier <- files_earlier_run()
  dir <- earlier$dir
  old <- earlier$old
  # A child holds the directory's lock until this process lets it go.
  release <- paste0(dir, "-release")
  on.exit(unlink(release), add = TRUE)
  holder <- files_children(dir, list(c(
    "lock <- filelock::lock(file.path(dir, '.tarnwick.lock'))",
    "writeLines('locked', file.path(dir, 'holding'))",
    sprintf("release <- %s", deparse(release)),
    "deadline <- Sys.time() + 120",
    "while (!file.exists(release) && Sys.time() < deadline) Sys.sleep(0.01)",
    "unlink(file.path(dir, 'holding'))",
    "filelock::unlock(lock)"
  )))
  on.exit(holder$clean(), add = TRUE)
  holder$start()
  if (!files_wait_until(function() file.exists(file.path(dir, "holding")), 60)) {
    fail("the child process holding the lock did not start within a minute")
    return()
  }

  old_options <- options(tarnwick.lock_timeout = 0.2)
  on.exit(options(old_options), add = TRUE)
  set.seed(2)
  expected <- files_island_call(7)
  set.seed(2)
  refused <- tryCatch(files_island_call(7, dir), error = identity)
  expect_s3_class(refused, "tarnwick_error")
  expect_identical(conditionMessage(refused), sprintf(paste0(
    "another process is writing to '%s' and did not release its lock '%s' within 0.2 seconds ",
    "(option 'tarnwick.lock_timeout'); nothing in '%s' was changed (the computed result is in ",
    "the error's field 'result')"
  ), dir, file.path(dir, ".tarnwick.lock"), dir))
  expect_identical(refused$result, expected)
  expect_identical(files_contents(dir, c("prior_val.in", "sim_stats.out")), old)

  # Released now, the holder lets go while this call waits for the lock, or
  # before it asks: either way the call writes once the holder is gone.
  options(tarnwick.lock_timeout = 30)
  file.create(release)
  set.seed(3)
  written <- files_island_call(9, dir)
  expect_false(file.exists(file.path(dir, "holding")))
  expect_length(readLines(file.path(dir, "prior_val.in")), 9L)
  expect_true(files_wait(holder))

  options(tarnwick.lock_timeout = -1)
  expect_error(files_island_call(3, dir),
               "option 'tarnwick.lock_timeout' must be a number of seconds of at least 0",
               fixed = TRUE)
})
