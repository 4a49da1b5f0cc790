# Running the native code. The table engine is called through .Call and
# returns its statistics in memory; the binary-marker run reads and writes
# fixed file names in the working directory and prints its problems on the
# console, so every call of it runs in a private temporary directory, and
# anything printed is turned into an R error. Both say why they stopped by
# the name of a status.

in_private_directory <- function(run) {
  work <- tempfile("tarnwick-")
  dir.create(work)
  old <- setwd(work)
  on.exit({
    setwd(old)
    unlink(work, recursive = TRUE)
  }, add = TRUE)
  run()
}

# Why a native run stopped comes back by name ("ok", "interrupted", "bad
# settings", ...); what it printed on the way, if anything, is its message.
stop_unless_ok <- function(status, printed, call) {
  if (identical(status, "interrupted")) signal_interrupt()
  if (!identical(status, "ok") || length(printed) > 0L) {
    stop_tarnwick(paste0("the simulation stopped: ", paste(printed, collapse = " ")), call)
  }
  invisible(TRUE)
}

# The native code notices Ctrl-C, stops and hands back; here it becomes the
# ordinary R interrupt: a condition of class "interrupt" that
# tryCatch(interrupt = ) can catch, and otherwise the jump back to the top
# level that an interrupt makes. R checks the limits of setTimeLimit() where
# the run asks for Ctrl-C: a run stopped by a limit raises that error, as R
# code stopped by it would, for the caller's error handlers.
signal_interrupt <- function() {
  limit <- .Call(tarnwick_interrupt_error)
  if (!is.null(limit)) stop(simpleError(limit))
  condition <- structure(class = c("interrupt", "condition"),
                         list(message = "", call = NULL))
  signalCondition(condition)
  invokeRestart("abort")
}

# The settings of a table for the engine, which reads them by name. `sizes`
# is the sampled demes x loci matrix of gene counts (0: not typed).
# settings$rate_shape and settings$gsm_shape, when set, hold one shape for
# every row; a column of the prior of the same name holds one per row.
# `group_names`: the columns of the deme, pair and spread groups wanted (see
# group_column_names()), none by default.
engine_settings <- function(model_code, k_alleles, npop, sizes, branch_length,
                            loci = FALSE, genotypes = FALSE, size_stats = FALSE,
                            groups = 0L, group_names = character()) {
  sizes <- matrix(as.integer(sizes), nrow = nrow(sizes))
  list(
    engine = list(model = as.integer(model_code), k_alleles = as.integer(k_alleles),
                  npop = as.integer(npop), nsampled = nrow(sizes), nloci = ncol(sizes),
                  branch_rule = branch_length, groups = as.integer(groups)),
    sizes = sizes, loci = loci, genotypes = genotypes, size_stats = size_stats, offset = 0L,
    group_names = group_names
  )
}

# The optional statistics of the allele-size range: the range and the M
# ratio of Garza and Williamson (alleles / (range + 1)), pooled and mean over
# demes, each a mean over loci.
size_stats_names <- c("tot_range", "avg_range", "tot_m_ratio", "avg_m_ratio")

# One value per row of a per-row parameter of the engine: the prior's
# column, else the one value of the settings, else none (double(0)).
engine_per_row <- function(prior, settings, name) {
  if (!is.null(prior[[name]])) return(as.double(prior[[name]]))
  if (!is.null(settings[[name]])) return(rep(as.double(settings[[name]]), nrow(prior)))
  double()
}

# The columns of the per-locus statistics: the table's nine, the numerator
# and denominator of F_ST, the size-range statistics, and the locus's own
# mutation parameter and P (drawn from their gamma laws when they vary).
locus_stats_names <- function() {
  c(stats_names, "fst_num", "fst_den", size_stats_names, "locus_mutation", "locus_gsm_p")
}

# The rows of one chunk of a prior on the current R random stream:
# list(stats = a double matrix of the nine statistics, one row per prior row,
# followed by the four size-range statistics when settings$size_stats and
# the columns of the statistic groups settings$group_names,
# loci = the per-locus statistics (when settings$loci), genotypes = data
# frame set, deme, locus, allele (when settings$genotypes)). A failure is an
# error of class "tarnwick_error" naming the row of the user's prior
# (settings$offset rows before this chunk) with the rows completed before it
# in condition$partial.
simulate_chunk <- function(prior, settings) {
  if (!is.null(settings$snp)) return(simulate_snp_chunk(prior, settings))
  # A demographic model (settings$demography) reads its parameters from the
  # prior's columns; the migration column is the island's only.
  migration <- if (is.null(settings$demography)) prior$migration else double(nrow(prior))
  result <- .Call(tarnwick_simulate_table, settings$engine, settings$sizes,
                  as.double(prior$mutation), as.double(migration),
                  engine_per_row(prior, settings, "gsm_p"),
                  engine_per_row(prior, settings, "rate_shape"),
                  engine_per_row(prior, settings, "gsm_shape"),
                  c(loci = isTRUE(settings$loci), genotypes = isTRUE(settings$genotypes),
                    size_stats = isTRUE(settings$size_stats)),
                  model_arrays(settings$demography, prior))
  stop_if_engine_stopped(result)
  # Refused before any row was run (a table too large to return).
  if (is.null(result$stats)) stop_tarnwick(paste("the simulation stopped:", result$message))
  colnames(result$stats) <- stats_names
  if (isTRUE(settings$size_stats)) {
    colnames(result$size_stats) <- size_stats_names
    result$stats <- cbind(result$stats, result$size_stats)
  }
  if (!is.null(result$group_stats)) {
    colnames(result$group_stats) <- settings$group_names
    result$stats <- cbind(result$stats, result$group_stats)
  }
  stop_at_failed_row(result, prior, settings)
  chunk <- list(stats = result$stats)
  sizes <- settings$sizes
  if (isTRUE(settings$loci)) {
    colnames(result$loci) <- locus_stats_names()
    chunk$loci <- cbind(
      data.frame(set = rep(seq_len(nrow(prior)), each = ncol(sizes)),
                 locus = rep(seq_len(ncol(sizes)), times = nrow(prior))),
      as.data.frame(result$loci)
    )
  }
  if (isTRUE(settings$genotypes)) {
    chunk$genotypes <- chunk_genotypes(sizes, nrow(prior), result$alleles)
  }
  chunk
}

# An interrupt, or settings the engine refused, before any row was run.
stop_if_engine_stopped <- function(result) {
  if (result$status == "interrupted") signal_interrupt()
  if (result$status == "bad settings") {
    stop_tarnwick(paste("the simulation engine refused its settings:", result$message))
  }
}

# A row the engine could not simulate: an error naming the row of the user's
# prior, with the rows completed before it (their parameters and named
# statistics) in condition$partial.
stop_at_failed_row <- function(result, prior, settings) {
  if (result$status == "ok") return(invisible())
  row <- result$row + 1L
  done <- seq_len(row - 1L)
  parameters <- intersect(c(prior_parameters, settings$demography$parameters), names(prior))
  partial <- cbind(prior[done, parameters, drop = FALSE],
                   as.data.frame(result$stats[done, , drop = FALSE]))
  rownames(partial) <- NULL
  row <- row + settings$offset
  stop_tarnwick(sprintf("the simulation stopped at row %d of the prior: %s", row,
                        result$message), row = row, partial = partial)
}

# The long table of the alleles the engine returns for `sets` data sets of
# the sample `sizes` (demes x loci): set after set, locus after locus, deme
# after deme.
chunk_genotypes <- function(sizes, sets, alleles) {
  one_set <- data.frame(deme = rep(rep(seq_len(nrow(sizes)), ncol(sizes)), as.vector(sizes)),
                        locus = rep(seq_len(ncol(sizes)), colSums(sizes)))
  genes <- nrow(one_set)
  data.frame(
    set = rep(seq_len(sets), each = genes),
    deme = rep(one_set$deme, sets),
    locus = rep(one_set$locus, sets),
    allele = alleles
  )
}

# The lines of "sim_stats.out" for a statistics matrix, header first, printed
# by the C library exactly as the .C run prints them.
format_stats_table <- function(stats) {
  .Call(tarnwick_format_table, matrix(as.double(stats), ncol = length(stats_names)))
}

run_tree_routine <- function(settings, call) {
  printed <- utils::capture.output(
    result <- .Call(tarnwick_run_tree, as.integer(settings$npop), as.integer(settings$deme_size),
                    as.double(settings$migration), as.double(settings$mutation),
                    as.integer(settings$nsampled), as.integer(settings$sample_size),
                    as.integer(settings$nrep))
  )
  stop_unless_ok(result$status, printed, call)
  readLines("tmp.dat")
}
