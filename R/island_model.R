# simulate_island_model: the statistics table for a prior, from one call of
# the native island run or from several consecutive calls (chunks), in this
# process or on the workers of a cluster.

model_codes <- c(iam = 0L, kam = 1L, smm = 2L)

simulate_island_model <- function(prior, model, npop, nsampled = npop, sample_size, nloci,
                                  dir = NULL, progress = interactive(), cl = NULL,
                                  chunks = NULL, chunk = NULL, ...) {
  call <- sys.call()
  if (!is.character(model) || length(model) != 1L || !(model %in% names(model_codes))) {
    stop_argument("'model' must be one of \"iam\", \"kam\" or \"smm\"", call)
  }
  npop <- check_whole_number(npop, "npop", 1L, call)
  nsampled <- check_whole_number(nsampled, "nsampled", 1L, call, max = npop,
                                 max_name = "npop")
  sample_size <- check_whole_number(sample_size, "sample_size", 1L, call)
  check_sample_fits(nsampled, sample_size, call)
  nloci <- check_whole_number(nloci, "nloci", 1L, call)
  check_directory(dir, call)
  check_flag(progress, "progress", call)
  check_cluster(cl, call)
  if (!is.null(chunks)) chunks <- check_whole_number(chunks, "chunks", 1L, call)
  chunk <- check_chunk(chunk, chunks, cl, call)
  # The prior is drawn only once every other argument has passed, so that a
  # refused call leaves R's random stream where it was.
  prior <- as_prior(prior, list(...), call)
  check_prior_values(prior, npop, nsampled, sample_size, call)

  settings <- list(model_code = model_codes[[model]], npop = npop, nsampled = nsampled,
                   sample_size = sample_size, nloci = nloci)
  nsets <- nrow(prior)
  if (is.null(chunks)) chunks <- default_chunks(cl, progress)
  ranges <- chunk_ranges(nsets, chunks)
  table <- if ((is.null(cl) && is.null(chunk)) || nsets == 0L) {
    run_chunks_here(prior, settings, ranges, progress, call)
  } else {
    run_chunks_on_streams(prior, settings, ranges, cl, chunk, progress, call)
  }
  if (!is.null(chunk)) {
    # An array job's piece: the rows of its chunk only.
    prior <- prior[if (chunk <= length(ranges)) ranges[[chunk]] else integer(), , drop = FALSE]
  }
  result <- cbind(prior, as.data.frame(table$stats))
  rownames(result) <- NULL
  if (!is.null(dir)) {
    write_run_files(dir, list("prior_val.in" = prior_lines(prior),
                              "sim_stats.out" = table$lines),
                    result = result, call = call)
  }
  result
}

# A prior is a data frame with columns mutation and migration, a two-column
# matrix (columns so named, or mutation first), or a number of data sets to
# draw with generate.prior()'s arguments given in `...`.
as_prior <- function(prior, draw_arguments, call) {
  passed <- names(draw_arguments)
  if (length(draw_arguments) > 0L) {
    allowed <- c("mutation", "migration", "distribution")
    if (!is_whole_number(prior)) {
      stop_argument("arguments in '...' are used only when 'prior' is a number of data sets",
                    call)
    }
    if (is.null(passed) || any(passed == "") || !all(passed %in% allowed)) {
      stop_argument(paste0(
        "the arguments in '...' must be named 'mutation', 'migration' or 'distribution'"
      ), call)
    }
  }
  if (is_whole_number(prior)) {
    if (!all(c("mutation", "migration") %in% passed)) {
      stop_argument(paste0(
        "when 'prior' is a number of data sets, ranges 'mutation' and 'migration' ",
        "must be given to draw them"
      ), call)
    }
    distribution <- if (is.null(draw_arguments$distribution)) "uniform" else
      draw_arguments$distribution
    return(draw_prior(prior, draw_arguments$mutation, draw_arguments$migration,
                      distribution, call))
  }
  if (is.matrix(prior) && is.numeric(prior) && ncol(prior) == 2L) {
    columns <- if (all(c("mutation", "migration") %in% colnames(prior))) {
      c("mutation", "migration")
    } else {
      1:2
    }
    return(data.frame(mutation = as.double(prior[, columns[1]]),
                      migration = as.double(prior[, columns[2]])))
  }
  if (is.data.frame(prior) && all(c("mutation", "migration") %in% names(prior)) &&
      is.numeric(prior$mutation) && is.numeric(prior$migration)) {
    return(data.frame(mutation = as.double(prior$mutation),
                      migration = as.double(prior$migration)))
  }
  stop_argument(paste0(
    "'prior' must be a data frame with numeric columns 'mutation' and 'migration', ",
    "a numeric matrix of two columns, or a number of data sets"
  ), call)
}

check_prior_values <- function(prior, npop, nsampled, sample_size, call) {
  for (name in c("mutation", "migration")) {
    values <- prior[[name]]
    bad <- which(!is.finite(values) | values < 0)
    if (length(bad) > 0L) {
      stop_argument(sprintf(
        "row %d of 'prior': the %s parameter must be a finite number of at least 0",
        bad[1], name
      ), call)
    }
  }
  problems <- migration_problem(prior$migration, npop, nsampled, sample_size)
  bad <- which(!is.na(problems))
  if (length(bad) > 0L) {
    stop_argument(sprintf("row %d of 'prior': the migration parameter %s", bad[1],
                          problems[bad[1]]), call)
  }
  invisible(TRUE)
}

# Consecutive runs of rows, as equal in size as possible, the larger first;
# never more chunks than data sets.
chunk_ranges <- function(nsets, chunks) {
  if (nsets == 0L) {
    return(list(integer()))
  }
  chunks <- min(chunks, nsets)
  sizes <- rep(nsets %/% chunks, chunks) + (seq_len(chunks) <= nsets %% chunks)
  ends <- cumsum(sizes)
  lapply(seq_len(chunks), function(i) seq.int(ends[i] - sizes[i] + 1L, ends[i]))
}

describe_chunk <- function(i, ranges) {
  rows <- ranges[[i]]
  sprintf("chunk %d of %d (data sets %d to %d)", i, length(ranges), min(rows), max(rows))
}

new_progress_bar <- function(progress, nsets) {
  if (!progress || nsets == 0L) {
    return(NULL)
  }
  utils::txtProgressBar(min = 0, max = nsets, style = 3)
}

# The chunks run one after the other in this process, on R's own stream:
# nothing draws between two chunks, so the table is the one a single chunk
# would have given.
run_chunks_here <- function(prior, settings, ranges, progress, call) {
  bar <- new_progress_bar(progress, nrow(prior))
  on.exit(if (!is.null(bar)) close(bar), add = TRUE)
  pieces <- vector("list", length(ranges))
  for (i in seq_along(ranges)) {
    rows <- ranges[[i]]
    pieces[[i]] <- tryCatch(
      simulate_chunk(prior[rows, , drop = FALSE], settings),
      error = function(e) {
        if (length(ranges) == 1L) stop_tarnwick(conditionMessage(e), call)
        stop_tarnwick(paste0(describe_chunk(i, ranges), " failed: ", conditionMessage(e)),
                      call)
      }
    )
    if (!is.null(bar)) utils::setTxtProgressBar(bar, max(c(0L, rows)))
  }
  bind_chunks(pieces, ranges)
}

# Chunk results in chunk order: statistics by rows; the file lines, when the
# chunks carry them, under the first chunk's header.
bind_chunks <- function(pieces, ranges) {
  stats <- do.call(rbind, lapply(pieces, `[[`, "stats"))
  if (is.null(stats)) {
    stats <- matrix(double(), 0L, length(stats_names), dimnames = list(NULL, stats_names))
  }
  bound <- list(stats = stats)
  if (!is.null(pieces[[1]]$lines)) {
    bound$lines <- c(pieces[[1]]$lines[1],
                     unlist(lapply(pieces, function(piece) piece$lines[-1]), use.names = FALSE))
  }
  bound
}
