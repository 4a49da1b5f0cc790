# island_stats(): the summary statistics of an observed data set, computed
# by the library's own statistics in one call, from the genes in the layout
# of the engine (locus after locus, deme after deme, each deme's genes in
# their order), so that an observed row and a simulated reference table are
# computed alike and can be compared in Approximate Bayesian Computation.

island_stats <- function(genotypes, by_locus = FALSE, repeat_size = NULL, demes = NULL,
                         ploidy = 2L, size_stats = FALSE, statistics = "island", pop = NULL,
                         loci = NULL) {
  call <- sys.call()
  check_given(missing_arguments("genotypes"), call)
  check_flag(by_locus, "by_locus", call)
  check_flag(size_stats, "size_stats", call)
  statistics <- check_statistics(statistics, size_stats, call)
  if (by_locus && native_groups(statistics) > 0L) {
    stop_argument(paste0("'by_locus = TRUE' gives the groups \"island\" and \"size\" only; ",
                         "the deme, pair and spread groups are summaries over loci"), call)
  }
  size_stats <- "size" %in% statistics
  genotypes <- read_genotypes(genotypes, "genotypes", repeat_size, demes, ploidy, call,
                              pop = pop, loci = loci)

  observed <- observed_statistics(genotypes, statistics, call)
  loci <- names(observed$missing)
  for (l in which(lengths(observed$missing) > 0L)) {
    absent <- observed$missing[[l]]
    warn_tarnwick(sprintf(paste0(
      "locus %s has no gene copies in deme%s %s: the statistics of that locus are ",
      "taken over the other demes (simulate with design = island_design(...) for rows ",
      "with the same gaps)"
    ), loci[l], if (length(absent) > 1L) "s" else "", paste(absent, collapse = ", ")), call)
  }

  result <- if (by_locus) {
    per_locus <- observed$loci[, c(stats_names, "fst_num", "fst_den",
                                   if (size_stats) size_stats_names), drop = FALSE]
    cbind(data.frame(locus = loci, stringsAsFactors = FALSE),
          as.data.frame(per_locus, row.names = NULL))
  } else {
    names_wanted <- statistics_columns(statistics, levels(genotypes$deme), call)
    values <- c(observed$row, observed$groups)
    data.frame(as.list(values[names_wanted]), check.names = FALSE)
  }
  attr(result, "off_ladder") <- attr(genotypes, "off_ladder")
  result
}

# The statistics of the long genotype table (the groups of `statistics`)
# through the native statistics:
# list(loci = the per-locus matrix, row = the named row of the table and the
# size-range means, groups = the named columns of the groups, missing = for
# each locus the labels of the demes without gene copies there).
observed_statistics <- function(genotypes, statistics, call) {
  deme <- genotypes$deme
  locus <- genotypes$locus
  counts <- table(deme, locus)
  sizes <- matrix(as.integer(counts), nrow = nrow(counts))
  in_layout <- order(as.integer(locus), as.integer(deme))
  refuse_wide_ranges(genotypes, call)
  result <- .Call(tarnwick_island_stats, sizes, as.integer(genotypes$allele[in_layout]),
                  native_groups(statistics))
  if (result$status != "ok") {
    stop_tarnwick(paste("the statistics of the genotypes failed:",
                        if (result$status == "overflow") "an allele range is too wide" else
                          result$message), call)
  }
  loci <- colnames(counts)
  colnames(result$loci) <- c(stats_names, "fst_num", "fst_den", size_stats_names)
  rownames(result$loci) <- NULL
  names(result$row) <- c(stats_names, size_stats_names)
  if (length(result$groups) > 0L) {
    names(result$groups) <- group_column_names(statistics, levels(deme))
  }
  missing <- lapply(seq_along(loci), function(l) rownames(counts)[counts[, l] == 0L])
  names(missing) <- loci
  list(loci = result$loci, row = result$row, groups = result$groups, missing = missing)
}

# The statistics count the alleles of a locus over its range, which must
# leave room for one more counter in an int; the native code would only say
# that some range is too wide.
refuse_wide_ranges <- function(genotypes, call) {
  low <- tapply(as.double(genotypes$allele), genotypes$locus, min)
  high <- tapply(as.double(genotypes$allele), genotypes$locus, max)
  wide <- which(high - low >= .Machine$integer.max)
  if (length(wide) == 0L) return(invisible(NULL))
  l <- wide[1]
  stop_argument(sprintf(paste0(
    "locus %s: its alleles run from %s to %s, a range wider than the statistics can count ",
    "(at most %s); a code for a missing allele may have been read as an allele"),
    names(low)[l], format(low[l], scientific = FALSE), format(high[l], scientific = FALSE),
    format(.Machine$integer.max - 1, scientific = FALSE)), call)
}
