# island_stats(): the nine summary statistics of an observed data set, with
# exactly the definitions and the order of floating-point operations of the
# native statistics, so that an observed row and a simulated reference table
# are computed alike and can be compared in Approximate Bayesian Computation.
#
# sum() and cumsum() accumulate in long double, which would round differently
# from the library's double sums, so every sum here runs through
# stats_sequential_sum(), one double addition at a time, in the library's
# order: demes upward, genes in their order within the deme, allele values
# upward. Allele values that no gene of a locus carries are left out of the
# sums over values: their terms are exactly 0 and adding 0 changes no double.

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

  deme <- genotypes$deme
  locus <- genotypes$locus
  allele <- as.double(genotypes$allele)
  demes <- levels(deme)

  rows <- split(seq_along(allele), locus)
  loci <- vector("list", length(rows))
  for (l in seq_along(rows)) {
    at_locus <- rows[[l]]
    present <- tabulate(as.integer(deme[at_locus]), nbins = length(demes)) > 0L
    if (!all(present)) {
      warn_tarnwick(sprintf(paste0(
        "locus %s has no gene copies in deme%s %s: the statistics of that locus are ",
        "taken over the other demes (simulate with design = island_design(...) for rows ",
        "with the same gaps)"
      ), names(rows)[l], if (sum(!present) > 1L) "s" else "",
      paste(demes[!present], collapse = ", ")), call)
    }
    # Demes are renumbered 1 ... r among those present at the locus.
    deme_index <- cumsum(present)[as.integer(deme[at_locus])]
    loci[[l]] <- stats_locus(deme_index, sum(present), allele[at_locus])
    if (size_stats) {
      loci[[l]] <- c(loci[[l]], stats_size_range(deme_index, sum(present), allele[at_locus]))
    }
  }

  columns <- c(stats_names, if (size_stats) size_stats_names)
  result <- if (by_locus) {
    per_locus <- do.call(rbind, lapply(loci, function(s) {
      as.data.frame(s[c(stats_names, "fst_num", "fst_den", if (size_stats) size_stats_names)])
    }))
    cbind(data.frame(locus = names(rows), stringsAsFactors = FALSE), per_locus)
  } else {
    summary <- stats_multilocus(loci, columns)
    if (!("island" %in% statistics)) summary <- summary[setdiff(columns, stats_names)]
    locus_stats <- t(vapply(loci, function(s) unlist(s[stats_names]), numeric(9)))
    groups <- stats_observed_groups(genotypes, statistics, locus_stats, call)
    names_wanted <- statistics_columns(statistics, demes, call)
    data.frame(as.list(c(summary, groups)[names_wanted]), check.names = FALSE)
  }
  attr(result, "off_ladder") <- attr(genotypes, "off_ladder")
  result
}

# The deme, pair and spread groups of the genotypes, natively, from the
# genes in the engine's layout: locus after locus, deme after deme, each
# deme's genes in their order in the data.
stats_observed_groups <- function(genotypes, statistics, locus_stats, call) {
  if (native_groups(statistics) == 0L) return(numeric())
  deme <- genotypes$deme
  locus <- genotypes$locus
  sizes <- table(deme, locus)
  sizes <- matrix(as.integer(sizes), nrow = nrow(sizes))
  in_layout <- order(as.integer(locus), as.integer(deme))
  observed_group_statistics(sizes, genotypes$allele[in_layout], statistics,
                            matrix(as.double(locus_stats), nrow = ncol(sizes)),
                            levels(deme), call)
}

stats_sequential_sum <- function(x) {
  total <- 0
  for (value in x) total <- total + value
  total
}

# The statistics of one locus. deme_index numbers the demes 1 ... r, and the
# genes of a deme come in their order in `x`.
stats_locus <- function(deme_index, r, x) {
  x <- x - min(x)
  values <- sort(unique(x))
  value_index <- match(x, values)
  # counts[j, a] for the demes 1 ... r and the allele values carried
  counts <- matrix(as.double(tabulate((value_index - 1L) * r + deme_index,
                                      nbins = r * length(values))),
                   nrow = r)
  pooled <- tabulate(value_index, nbins = length(values))
  n <- tabulate(deme_index, nbins = r)
  total <- sum(n)
  size <- as.double(total)
  squares <- stats_sequential_sum(as.double(n) * n)
  # terms in deme-major order: deme 1's values upward, then deme 2's, ...
  by_deme <- function(m) as.vector(t(m))

  # F_ST: the analysis-of-variance estimator of Weir and Cockerham (1984) for
  # haploid samples, numerator and denominator summed over alleles.
  n_c <- (size - squares / size) / (r - 1)
  frequencies <- counts / n
  pooled_frequencies <- pooled / size
  deviation <- frequencies - matrix(pooled_frequencies, nrow = r, ncol = length(values),
                                    byrow = TRUE)
  among <- stats_sequential_sum(by_deme(deviation * deviation * n))
  within <- stats_sequential_sum(by_deme(counts - counts * counts / n))
  msp <- among / (r - 1)
  msw <- within / as.double(total - r)
  fst_num <- msp - msw
  fst_den <- msp + (n_c - 1) * msw

  # Numbers of alleles, gene diversities and Shannon indices of the demes.
  deme_alleles <- numeric(r)
  deme_het <- numeric(r)
  deme_shannon <- numeric(r)
  for (j in seq_len(r)) {
    p <- frequencies[j, ]
    carried <- counts[j, ] > 0L
    deme_alleles[j] <- stats_sequential_sum(rep(1, sum(carried)))
    deme_het[j] <- (1 - stats_sequential_sum(p * p)) * n[j] / (n[j] - 1)
    deme_shannon[j] <- -stats_sequential_sum(p[carried] * log(p[carried]))
  }

  # Variances of allele value within the demes and over the pooled sample;
  # the pooled sums run gene by gene, demes in order.
  in_deme_order <- order(deme_index)
  deme_variance <- numeric(r)
  for (j in seq_len(r)) {
    xj <- x[deme_index == j]
    mean_j <- stats_sequential_sum(xj) / n[j]
    deme_variance[j] <- (stats_sequential_sum(xj * xj) / n[j] - mean_j * mean_j) *
      n[j] / (n[j] - 1)
  }
  pooled_x <- x[in_deme_order]
  pooled_mean <- stats_sequential_sum(pooled_x) / size
  tot_var_sze <- size * (stats_sequential_sum(pooled_x * pooled_x) / size -
                           pooled_mean * pooled_mean) / (size - 1)

  list(
    tot_nb_all = stats_sequential_sum(rep(1, length(values))),
    avg_nb_all = stats_sequential_sum(deme_alleles) / r,
    tot_het = (1 - stats_sequential_sum(pooled_frequencies * pooled_frequencies)) *
      size / (size - 1),
    avg_het = stats_sequential_sum(deme_het) / r,
    F_ST = fst_num / fst_den,
    tot_var_sze = tot_var_sze,
    avg_var_sze = stats_sequential_sum(deme_variance) / r,
    tot_Shannon = -stats_sequential_sum(pooled_frequencies * log(pooled_frequencies)),
    # a SUM over demes, not a mean, as in the simulated table
    avg_Shannon = stats_sequential_sum(deme_shannon),
    fst_num = fst_num,
    fst_den = fst_den
  )
}

# The allele-size range of one locus (largest minus smallest value) and the
# M ratio of Garza and Williamson (2001), the number of alleles over
# range + 1: pooled, and as means over the demes 1 ... r in order, summed one
# double addition at a time as the native code sums them.
stats_size_range <- function(deme_index, r, x) {
  range_and_alleles <- function(values) c(max(values) - min(values), length(unique(values)))
  ranges <- numeric(r)
  ratios <- numeric(r)
  for (j in seq_len(r)) {
    deme_values <- range_and_alleles(x[deme_index == j])
    ranges[j] <- deme_values[1]
    ratios[j] <- deme_values[2] / (deme_values[1] + 1)
  }
  pooled <- range_and_alleles(x)
  list(
    tot_range = pooled[1],
    avg_range = stats_sequential_sum(ranges) / r,
    tot_m_ratio = pooled[2] / (pooled[1] + 1),
    avg_m_ratio = stats_sequential_sum(ratios) / r
  )
}

# Means over loci of the diversity statistics (and of the size-range ones
# when asked for); F_ST as the ratio of the summed numerators to the summed
# denominators.
stats_multilocus <- function(loci, columns = stats_names) {
  total <- function(field) stats_sequential_sum(vapply(loci, `[[`, numeric(1), field))
  summary <- vapply(columns, function(field) {
    if (field == "F_ST") total("fst_num") / total("fst_den")
    else total(field) / as.double(length(loci))
  }, numeric(1))
  summary
}
