# Allele values in repeats. With a repeat size, a fragment length becomes
# its number of repeats counted from the locus's ladder: the lengths that lie
# a whole number of repeats apart from those of most gene copies. Lengths off
# that ladder are rounded to the nearest repeat (upwards when halfway) and
# reported, since a rounded allele joins another allele class. Without a
# repeat size the values are taken as they are, with a warning where they
# look like base pairs.
genotypes_in_repeats <- function(genotypes, repeat_size, call) {
  loci <- levels(genotypes$locus)
  if (is.null(repeat_size)) {
    warn_if_base_pairs(genotypes, call)
    return(genotypes)
  }
  sizes <- check_repeat_size(repeat_size, loci, call)
  at_locus <- split(seq_len(nrow(genotypes)), genotypes$locus)
  allele <- as.double(genotypes$allele)
  off <- list()
  for (l in seq_along(loci)) {
    rows <- at_locus[[l]]
    size <- sizes[[l]]
    if (size == 1 || length(rows) == 0L) next
    residue <- allele[rows] %% size
    ladder <- which.max(tabulate(residue + 1, nbins = size)) - 1
    steps <- (allele[rows] - ladder) / size
    repeats <- floor(steps + 0.5)
    away <- steps != repeats
    if (any(away)) {
      values <- allele[rows][away]
      distinct <- sort(unique(values))
      off[[length(off) + 1L]] <- data.frame(
        locus = loci[l], allele = as.integer(distinct),
        copies = tabulate(match(values, distinct), length(distinct)),
        repeats = as.integer(floor((distinct - ladder) / size + 0.5)),
        stringsAsFactors = FALSE)
    }
    allele[rows] <- repeats
  }
  genotypes$allele <- as.integer(allele)
  if (length(off) > 0L) {
    off <- do.call(rbind, off)
    shown <- utils::head(off, 6L)
    listed <- paste(sprintf("%s %d -> %d (%d cop%s)", shown$locus, shown$allele, shown$repeats,
                            shown$copies, ifelse(shown$copies == 1L, "y", "ies")),
                    collapse = ", ")
    if (nrow(off) > nrow(shown)) {
      listed <- sprintf("%s and %d more", listed, nrow(off) - nrow(shown))
    }
    warn_tarnwick(sprintf(paste0(
      "%d gene cop%s at %d loc%s %s off the repeat ladder (not a whole number of repeats ",
      "from the other alleles of the locus) and %s rounded to the nearest repeat: %s"),
      sum(off$copies), if (sum(off$copies) == 1L) "y" else "ies",
      length(unique(off$locus)), if (length(unique(off$locus)) == 1L) "us" else "i",
      if (sum(off$copies) == 1L) "is" else "are", if (sum(off$copies) == 1L) "was" else "were",
      listed), call)
    rownames(off) <- NULL
    attr(genotypes, "off_ladder") <- off
  }
  genotypes
}

check_repeat_size <- function(repeat_size, loci, call) {
  valid <- is.numeric(repeat_size) && length(repeat_size) %in% c(1L, length(loci)) &&
    all(is.finite(repeat_size) & repeat_size >= 1 & repeat_size == trunc(repeat_size))
  if (valid && !is.null(names(repeat_size)) && length(repeat_size) == length(loci)) {
    valid <- setequal(names(repeat_size), loci)
    if (valid) repeat_size <- repeat_size[loci]
  }
  if (!valid) {
    stop_argument(sprintf(paste0(
      "'repeat_size' must be NULL, one whole number of at least 1 (the repeat length in base ",
      "pairs), or one per locus (%d: %s), in the order of the loci or named by them"),
      length(loci), paste(loci, collapse = ", ")), call)
  }
  rep_len(as.double(repeat_size), length(loci))
}

# Fragment lengths are large and, at a locus, lie whole repeats apart;
# repeat counts are small. A locus whose values are all at least 50 and
# differ by multiples of 2 or more looks like base pairs.
warn_if_base_pairs <- function(genotypes, call) {
  values <- split(as.double(genotypes$allele), genotypes$locus)
  step <- vapply(values, function(v) {
    v <- sort(unique(v))
    if (length(v) < 2L || v[1] < 50) return(0)
    Reduce(greatest_common_divisor, diff(v))
  }, numeric(1))
  flagged <- which(step >= 2)
  if (length(flagged) == 0L) {
    return(invisible(NULL))
  }
  shown <- utils::head(flagged, 6L)
  listed <- paste(sprintf("%s (steps of %s)", names(values)[shown], format(step[shown])),
                  collapse = ", ")
  if (length(flagged) > length(shown)) {
    listed <- sprintf("%s and %d more", listed, length(flagged) - length(shown))
  }
  warn_tarnwick(sprintf(paste0(
    "the allele values at %d of %d loci look like fragment lengths in base pairs (all at ",
    "least 50, differing by whole steps): %s. The variances of allele size would be in ",
    "squared base pairs; give 'repeat_size' (the repeat length in base pairs) to count ",
    "repeats, or repeat_size = 1 to keep the values as they are"),
    length(flagged), length(values), listed), call)
}

greatest_common_divisor <- function(a, b) {
  while (b != 0) {
    remainder <- a %% b
    a <- b
    b <- remainder
  }
  a
}
