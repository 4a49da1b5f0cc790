# simulate_island_model: the statistics table for a prior, from one call of
# the native island run or from several consecutive calls (chunks), in this
# process or on the workers of a cluster.

model_codes <- c(iam = 0L, kam = 1L, smm = 2L, gsm = 3L)

simulate_island_model <- function(prior, model, npop, nsampled = npop, sample_size, nloci,
                                  dir = NULL, progress = interactive(), cl = NULL,
                                  chunks = NULL, chunk = NULL,
                                  branch_length = c("exact", "truncated"), k_alleles = 10L,
                                  genotypes = FALSE, design = NULL, rate_shape = NULL,
                                  gsm_shape = NULL, size_stats = FALSE, ...) {
  call <- sys.call()
  if (!is.character(model) || length(model) != 1L || !(model %in% names(model_codes))) {
    stop_argument("'model' must be one of \"iam\", \"kam\", \"smm\" or \"gsm\"", call)
  }
  npop <- check_whole_number(npop, "npop", 1L, call)
  # A design of observed data gives the whole sample: its demes, loci and
  # gene copies per deme and locus.
  if (!is.null(design)) {
    if (!missing(nsampled) || !missing(sample_size) || !missing(nloci)) {
      stop_argument("'design' gives the sample: leave out 'nsampled', 'sample_size' and 'nloci'",
                    call)
    }
    sample <- design_settings(design, npop, call)
    nsampled <- sample$nsampled
    sample_size <- sample$sample_size
    nloci <- sample$nloci
  }
  # A vector or matrix of sample sizes says how many demes are sampled, and a
  # matrix how many loci.
  if (missing(nsampled) && !missing(sample_size) && is.numeric(sample_size) &&
      length(sample_size) > 1L) {
    nsampled <- NROW(sample_size)
  }
  nsampled <- check_whole_number(nsampled, "nsampled", 1L, call, max = npop,
                                 max_name = "npop")
  if (missing(nloci) && !missing(sample_size) && is.matrix(sample_size)) {
    nloci <- ncol(sample_size)
  }
  nloci <- check_whole_number(nloci, "nloci", 1L, call)
  sizes <- check_sample_sizes(sample_size, nsampled, nloci, call)
  check_directory(dir, call)
  check_flag(progress, "progress", call)
  check_cluster(cl, call)
  if (!is.null(chunks)) chunks <- check_whole_number(chunks, "chunks", 1L, call)
  chunk <- check_chunk(chunk, chunks, cl, call)
  branch_length <- check_choice(branch_length, "branch_length", c("exact", "truncated"), call)
  k_alleles <- check_whole_number(k_alleles, "k_alleles", 2L, call)
  check_flag(genotypes, "genotypes", call)
  check_flag(size_stats, "size_stats", call)
  drawn <- is_whole_number(prior)
  shapes <- list(rate_shape = check_shape(rate_shape, "rate_shape", drawn, call),
                 gsm_shape = check_shape(gsm_shape, "gsm_shape", drawn, call))
  if (!is.null(gsm_shape) && model != "gsm") {
    stop_argument("'gsm_shape' is a setting of model \"gsm\" only", call)
  }
  if ("gsm_p" %in% names(list(...)) && model != "gsm") {
    stop_argument("'gsm_p' is a parameter of model \"gsm\" only", call)
  }
  # The prior is drawn only once every other argument has passed, so that a
  # refused call leaves R's random stream where it was.
  # draw_prior() leaves out the shapes that are not ranges (NULL here).
  prior <- as_prior(prior, list(...), call,
                    lapply(shapes, function(shape) if (length(shape) == 2L) shape))
  check_prior_values(prior, npop, sizes, call)
  check_model_parameters(prior, model, shapes, call)

  settings <- engine_settings(model_codes[[model]], k_alleles, npop, sizes, branch_length,
                              genotypes = genotypes, size_stats = size_stats)
  # A shape that is one number holds for every row; a drawn one is a column.
  for (name in names(shapes)) if (length(shapes[[name]]) == 1L) settings[[name]] <- shapes[[name]]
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
  if (genotypes) attr(result, "genotypes") <- table$genotypes
  if (!is.null(dir)) {
    write_run_files(dir, list("prior_val.in" = prior_lines(prior),
                              "sim_stats.out" = format_stats_table(
                                table$stats[, stats_names, drop = FALSE])),
                    result = result, call = call)
  }
  result
}

# One number for every sampled deme and locus, one per sampled deme (the same
# at every locus), or a matrix of sampled demes x loci; 0 means a deme not
# typed at a locus. Returns the integer matrix.
check_sample_sizes <- function(sample_size, nsampled, nloci, call) {
  if (is_whole_number(sample_size)) {
    sample_size <- check_whole_number(sample_size, "sample_size", 1L, call)
    check_sample_fits(nsampled, sample_size, call)
  }
  shape_ok <- is.numeric(sample_size) && length(sample_size) >= 1L &&
    (if (is.matrix(sample_size)) {
      nrow(sample_size) == nsampled && ncol(sample_size) == nloci
    } else {
      length(sample_size) %in% c(1L, nsampled)
    })
  if (!shape_ok) {
    stop_argument(sprintf(paste0(
      "'sample_size' must be one number, one number per sampled deme (%d), or a matrix ",
      "of %d sampled demes x %d loci"
    ), nsampled, nsampled, nloci), call)
  }
  values <- as.vector(sample_size)
  if (anyNA(values) || any(!is.finite(values)) || any(values != trunc(values)) ||
      any(values < 0) || any(values > .Machine$integer.max)) {
    stop_argument("'sample_size' must hold whole numbers of at least 0 (0: not typed)", call)
  }
  sizes <- if (is.matrix(sample_size)) sample_size else
    matrix(rep_len(values, nsampled), nrow = nsampled, ncol = nloci)
  sizes <- matrix(as.integer(sizes), nrow = nsampled, ncol = nloci)
  genes <- colSums(matrix(as.double(sizes), nrow = nsampled))
  if (any(genes < 1)) {
    stop_argument(sprintf("'sample_size' has no gene copy at locus %d", which(genes < 1)[1]),
                  call)
  }
  if (any(2 * genes - 1 > .Machine$integer.max)) {
    stop_argument(sprintf("the sample of locus %d is too large to simulate",
                          which(2 * genes - 1 > .Machine$integer.max)[1]), call)
  }
  sizes
}

# A prior is a data frame with columns mutation and migration, a two-column
# matrix (columns so named, or mutation first), or a number of data sets to
# draw with generate.prior()'s arguments given in `...`, which are these.
prior_draw_arguments <- c("mutation", "migration", "distribution", "gsm_p")

as_prior <- function(prior, draw_arguments, call, shape_ranges = list()) {
  passed <- names(draw_arguments)
  if (length(draw_arguments) > 0L) {
    if (!is_whole_number(prior)) {
      stop_argument("arguments in '...' are used only when 'prior' is a number of data sets",
                    call)
    }
    if (is.null(passed) || any(passed == "") || !all(passed %in% prior_draw_arguments)) {
      stop_argument(paste0(
        "the arguments in '...' must be named 'mutation', 'migration', 'distribution' or ",
        "'gsm_p'"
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
                      distribution, call,
                      extra = c(list(gsm_p = draw_arguments$gsm_p), shape_ranges)))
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
    kept <- data.frame(mutation = as.double(prior$mutation),
                       migration = as.double(prior$migration))
    # Columns of further parameters travel with the prior into the table.
    for (name in intersect(extra_prior_parameters, names(prior))) {
      if (!is.numeric(prior[[name]])) {
        stop_argument(sprintf("column '%s' of 'prior' must be numeric", name), call)
      }
      kept[[name]] <- as.double(prior[[name]])
    }
    return(kept)
  }
  stop_argument(paste0(
    "'prior' must be a data frame with numeric columns 'mutation' and 'migration', ",
    "a numeric matrix of two columns, or a number of data sets"
  ), call)
}

check_prior_values <- function(prior, npop, sizes, call) {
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
  # The rule holds locus by locus: the most demes typed at one locus, and the
  # largest sample of a locus.
  demes <- max(colSums(sizes > 0L))
  genes <- max(colSums(matrix(as.double(sizes), nrow = nrow(sizes))))
  problems <- migration_problem(prior$migration, npop, demes, genes, nrow(sizes))
  bad <- which(!is.na(problems))
  if (length(bad) > 0L) {
    stop_argument(sprintf("row %d of 'prior': the migration parameter %s", bad[1],
                          problems[bad[1]]), call)
  }
  invisible(TRUE)
}

# rate_shape and gsm_shape: NULL (the same value at every locus), one number
# above 0 (Inf: no variation) for every data set, or, when the prior is drawn,
# a range c(low, high) to draw one per data set.
check_shape <- function(shape, name, drawn, call) {
  if (is.null(shape)) {
    return(NULL)
  }
  one <- is.numeric(shape) && length(shape) == 1L && !is.na(shape) && shape > 0
  range <- drawn && is.numeric(shape) && length(shape) == 2L && all(is.finite(shape)) &&
    shape[1] > 0 && shape[1] <= shape[2]
  if (!one && !range) {
    stop_argument(sprintf(paste0(
      "'%s' must be NULL, one number above 0 (Inf: no variation), or, when 'prior' is a ",
      "number of data sets, a range c(low, high) of finite numbers with 0 < low <= high"
    ), name), call)
  }
  as.double(shape)
}

# P and the shapes: P under "gsm" only, and always there; each shape from
# the argument or from a column of the prior, not both; every value in its
# range, and a gamma scale (mean / shape) that is a finite number.
check_model_parameters <- function(prior, model, shapes, call) {
  if (model == "gsm" && is.null(prior$gsm_p)) {
    stop_argument(paste0(
      "model \"gsm\" needs P: a column 'gsm_p' of 'prior', or a range 'gsm_p' when ",
      "'prior' is a number of data sets"
    ), call)
  }
  for (name in c("gsm_p", "gsm_shape")) {
    if (model != "gsm" && !is.null(prior[[name]])) {
      stop_argument(sprintf("'prior' has a column '%s', a parameter of model \"gsm\" only",
                            name), call)
    }
  }
  for (name in names(shapes)) {
    if (length(shapes[[name]]) == 1L && !is.null(prior[[name]])) {
      stop_argument(sprintf("'%s' is given both as an argument and as a column of 'prior'",
                            name), call)
    }
  }
  for (name in intersect(extra_prior_parameters, names(prior))) {
    bad <- extra_values_bad(prior[[name]], name)
    if (length(bad) > 0L) {
      stop_argument(sprintf("row %d of 'prior': '%s' must lie in %s", bad[1], name,
                            extra_value_range[[name]]), call)
    }
  }
  means <- list(rate_shape = prior$mutation, gsm_shape = prior$gsm_p)
  for (name in names(shapes)) {
    shape <- if (!is.null(prior[[name]])) prior[[name]] else shapes[[name]]
    if (length(shape) == 0L || is.null(means[[name]])) next
    bad <- which(!is.finite(means[[name]] / shape) & is.finite(shape))
    if (length(bad) > 0L) {
      stop_argument(sprintf(paste0(
        "row %d of 'prior': '%s' is so small that the gamma scale (mean / shape) is not ",
        "a finite number"
      ), bad[1], name), call)
    }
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

describe_chunk <- function(chunk, chunks, rows) {
  sprintf("chunk %d of %d (data sets %d to %d)", chunk, chunks, min(rows), max(rows))
}

# A chunk's failure that carries the rows the chunk completed, raised again
# for the user's call with the rows of the chunks before it (their prior
# rows, then their statistics) in front.
stop_after_chunks <- function(error, prior, pieces, ranges, call) {
  if (length(pieces) > 0L) {
    stats <- bind_chunks(pieces, ranges)$stats
    error$partial <- rbind(cbind(prior, as.data.frame(stats)), error$partial)
    rownames(error$partial) <- NULL
  }
  error$call <- call
  stop(error)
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
    chunk_settings <- settings
    chunk_settings$offset <- if (length(rows) > 0L) min(rows) - 1L else 0L
    pieces[[i]] <- tryCatch(
      simulate_chunk(prior[rows, , drop = FALSE], chunk_settings),
      error = function(e) {
        if (inherits(e, "tarnwick_error") && !is.null(e$partial)) {
          # The failure names the row of the whole prior.
          before <- seq_len(i - 1L)
          stop_after_chunks(e, prior[unlist(ranges[before]), , drop = FALSE], pieces[before],
                            ranges[before], call)
        }
        if (length(ranges) == 1L) stop_tarnwick(conditionMessage(e), call)
        stop_tarnwick(paste0(describe_chunk(i, length(ranges), rows), " failed: ",
                             conditionMessage(e)), call)
      }
    )
    if (!is.null(bar)) utils::setTxtProgressBar(bar, max(c(0L, rows)))
  }
  bind_chunks(pieces, ranges)
}

# Chunk results in chunk order: statistics by rows; genotypes, when the
# chunks carry them, with `set` counted from the chunk's first row.
bind_chunks <- function(pieces, ranges) {
  stats <- do.call(rbind, lapply(pieces, `[[`, "stats"))
  if (is.null(stats)) {
    stats <- matrix(double(), 0L, length(stats_names), dimnames = list(NULL, stats_names))
  }
  bound <- list(stats = stats)
  if (!is.null(pieces[[1]]$genotypes)) {
    bound$genotypes <- do.call(rbind, lapply(seq_along(pieces), function(i) {
      genotypes <- pieces[[i]]$genotypes
      if (length(ranges[[i]]) > 0L) genotypes$set <- genotypes$set + min(ranges[[i]]) - 1L
      genotypes
    }))
    rownames(bound$genotypes) <- NULL
  }
  bound
}
