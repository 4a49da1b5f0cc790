# Helpers that run the two .C routines of the installed package the way a
# user's session would: in a fresh working directory, with R's own generator,
# capturing what they print on the console and the files they leave.

# The routines draw from R's default generator; pinning the kinds keeps the
# expected tables valid in a session whose defaults were changed.
native_seed <- function(seed) {
  set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion",
           sample.kind = "Rejection")
}

native_random_seed <- function() get0(".Random.seed", envir = globalenv(), inherits = FALSE)

# The whole content of a file as one string (bytes as written), "" for an
# empty file, NULL when there is no file.
native_read_file <- function(path) {
  if (!file.exists(path)) return(NULL)
  size <- file.size(path)
  if (size == 0) return("")
  readChar(path, size, useBytes = TRUE)
}

native_write_file <- function(path, text) {
  con <- file(path, open = "wb")
  on.exit(close(con))
  if (nzchar(text)) writeChar(text, con, eos = NULL, useBytes = TRUE)
}

# Evaluates `expr` with the console sunk into a file, so that the exact bytes
# printed (trailing newline included) can be compared.
native_console <- function(expr) {
  path <- tempfile("console-")
  con <- file(path, open = "wt")
  sink(con)
  on.exit({
    sink()
    close(con)
    unlink(path)
  })
  value <- force(expr)
  sink()
  close(con)
  on.exit(unlink(path))
  list(value = value, text = native_read_file(path))
}

# How many files the process holds open; NA where the system does not say.
native_open_files <- function() {
  if (!dir.exists("/proc/self/fd")) return(NA_integer_)
  length(list.files("/proc/self/fd"))
}

# One .C call of `routine` in a fresh working directory (the package's own
# in_private_directory()), after prepare() has laid out its files there.
# `seed` is set with set.seed() before the call; NULL removes .Random.seed, so
# that only the routine's PutRNGstate can make one. Returns the console text,
# the text of each file named in `files` after the call (NULL for a missing
# one), .Random.seed before and after the call, and the number of files the
# call left open (NA where that cannot be counted). NAOK lets NA and infinite
# values through, so that the routine's own checks are what is seen.
native_call <- function(routine, args, prepare = function() NULL, seed = NULL,
                        files = character(), naok = FALSE) {
  in_private_directory(function() {
    prepare()
    if (!is.null(seed)) {
      set.seed(seed)
    } else if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
      rm(".Random.seed", envir = globalenv())
    }
    seed_before <- native_random_seed()
    files_before <- native_open_files()
    run <- native_console(do.call(.C, c(list(routine), args,
                                        list(NAOK = naok, PACKAGE = "Tarnwick"))))
    list(console = run$text,
         files = stats::setNames(lapply(files, native_read_file), files),
         seed_before = seed_before, seed_after = native_random_seed(),
         files_leaked = native_open_files() - files_before)
  })
}

# A prior given as a two-column matrix (mutation, migration) is written with
# 17 significant digits, which the C library reads back to the same doubles;
# a prior given as a string is written byte for byte.
native_prior_text <- function(prior) {
  if (is.character(prior)) return(prior)
  prior <- matrix(as.double(unlist(prior)), ncol = 2L)
  paste0(sprintf("%.17g %.17g\n", prior[, 1L], prior[, 2L]), collapse = "")
}

# One call of SimulateIslandModel. `prior` NULL means no prior file at all;
# `existing_table` is written to "sim_stats.out" before the call. `seed` NULL
# leaves the generator as it is. Returns the table text (NULL if no file), the
# console text, .Random.seed after the call and what .C returned.
native_run_island <- function(prior, model, npop, nloci, nsampled, sample_size,
                              nsets = NULL, seed = NULL, existing_table = NULL) {
  if (is.null(nsets)) nsets <- if (is.character(prior) || is.null(prior)) 0L else NROW(prior)
  in_private_directory(function() {
    if (!is.null(prior)) native_write_file("prior_val.in", native_prior_text(prior))
    if (!is.null(existing_table)) native_write_file("sim_stats.out", existing_table)
    if (!is.null(seed)) native_seed(seed)
    args <- list(as.integer(nsets), as.integer(model), as.integer(npop),
                 as.integer(nloci), as.integer(nsampled), as.integer(sample_size))
    run <- native_console(do.call(.C, c(list("SimulateIslandModel"), args,
                                        list(PACKAGE = "Tarnwick"))))
    list(table = native_read_file("sim_stats.out"), console = run$text,
         seed = native_random_seed(), args = args, returned = run$value)
  })
}

# One call of SimulateCoalescentTree; returns the "tmp.dat" text like
# native_run_island() returns the table.
native_run_tree <- function(npop, deme_size, mig_rate, mut_rate, nsampled, sample_size,
                            nrep, seed = NULL, existing_output = NULL) {
  in_private_directory(function() {
    if (!is.null(existing_output)) native_write_file("tmp.dat", existing_output)
    if (!is.null(seed)) native_seed(seed)
    args <- list(as.integer(npop), as.integer(deme_size), as.double(mig_rate),
                 as.double(mut_rate), as.integer(nsampled), as.integer(sample_size),
                 as.integer(nrep))
    run <- native_console(do.call(.C, c(list("SimulateCoalescentTree"), args,
                                        list(PACKAGE = "Tarnwick"))))
    list(output = native_read_file("tmp.dat"), console = run$text,
         seed = native_random_seed(), args = args, returned = run$value)
  })
}

# The lines of a table or "tmp.dat" text, each with its newline.
native_lines <- function(text) {
  if (is.null(text) || !nzchar(text)) return(character(0))
  lines <- strsplit(text, "(?<=\n)", perl = TRUE)[[1L]]
  lines[nzchar(lines)]
}

# The data lines of a statistics table split into their nine fields.
native_table_fields <- function(text) {
  data_lines <- native_lines(text)[-1L]
  lapply(data_lines, function(line) strsplit(sub("\n$", "", line), "\t", fixed = TRUE)[[1L]])
}

# How the C library writes a value with "%10.6f". A NaN's sign depends on how
# it was made, so it is matched rather than predicted.
native_c_format <- function(x) {
  if (is.nan(x)) return(NA_character_)
  if (is.infinite(x)) return(sprintf("%10s", if (x > 0) "inf" else "-inf"))
  sprintf("%10.6f", x)
}

native_is_c_nan <- function(field) grepl("^ *-?nan$", field)

# Expects `text` to be the statistics table of `expected` (one row of nine
# statistics per data set): the header, then each field byte for byte as the C
# library formats the expected value, with a NaN expected exactly where the
# reference has one.
expect_table_matches <- function(text, expected, info = NULL) {
  testthat::expect_false(is.null(text), info = info, label = "a missing table")
  lines <- native_lines(text)
  testthat::expect_identical(lines[1L], ref_table_header, info = info)
  got <- native_table_fields(text)
  testthat::expect_length(got, nrow(expected))
  want <- lapply(seq_len(nrow(expected)), function(i) {
    fields <- vapply(expected[i, ], native_c_format, "")
    native_row <- if (i <= length(got)) got[[i]] else character(0)
    for (f in which(is.na(fields))) {
      fields[f] <- if (f <= length(native_row) && native_is_c_nan(native_row[f])) {
        native_row[f]
      } else {
        "nan expected"
      }
    }
    unname(fields)
  })
  testthat::expect_identical(got, want, info = info)
  # The line structure itself: eight tabs, one newline, nothing after it.
  for (line in lines[-1L]) {
    testthat::expect_match(line, "^[^\t\n]+(\t[^\t\n]+){8}\n$", info = info)
  }
}
