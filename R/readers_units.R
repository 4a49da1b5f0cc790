# Allele values in repeats. With a repeat size, a fragment length becomes
# its number of repeats counted from the locus's ladder: the lengths that lie
# a whole number of repeats apart from those of most gene copies. A few
# lengths off that ladder (a 1-base-pair variant of a dinucleotide) are
# rounded to the nearest repeat (upwards when halfway) and reported, since a
# rounded allele joins another allele class; more than a small share off the
# ladder means the values are not lengths of that repeat, and are refused,
# as are small consecutive values (allele indices, as Genepop and FSTAT files
# often hold, or repeat counts), which a conversion would scramble. Without a
# repeat size the values are taken as they are, with a warning where they
# look like base pairs.
genotypes_in_repeats <- function(genotypes, repeat_size, call) {
  loci <- levels(genotypes$locus)
  at_locus <- split(seq_len(nrow(genotypes)), genotypes$locus)
  allele <- as.double(genotypes$allele)
  if (is.null(repeat_size)) {
    warn_if_base_pairs(lapply(at_locus, function(rows) allele[rows]), call)
    return(genotypes)
  }
  sizes <- check_repeat_size(repeat_size, loci, call)
  off <- list()
  for (l in seq_along(loci)) {
    rows <- at_locus[[l]]
    size <- sizes[[l]]
    if (size == 1 || length(rows) == 0L) next
    values <- allele[rows]
    refuse_indices(values, loci[l], size, call)
    residue <- values %% size
    ladder <- which.max(tabulate(residue + 1, nbins = size)) - 1
    steps <- (values - ladder) / size
    repeats <- floor(steps + 0.5)
    away <- steps != repeats
    if (any(away)) {
      refuse_off_ladder(sum(away), length(values), loci[l], size, call)
      distinct <- sort(unique(values[away]))
      off[[length(off) + 1L]] <- data.frame(
        locus = loci[l], allele = as.integer(distinct),
        copies = tabulate(match(values[away], distinct), length(distinct)),
        repeats = as.integer(floor((distinct - ladder) / size + 0.5)),
        stringsAsFactors = FALSE)
    }
    allele[rows] <- repeats
  }
  genotypes$allele <- as.integer(allele)
  if (length(off) > 0L) {
    off <- do.call(rbind, off)
    rownames(off) <- NULL
    warn_rounded(off, call)
    attr(genotypes, "off_ladder") <- off
  }
  genotypes
}

# The share of a locus's gene copies that may be off its repeat ladder and
# still be rounded onto it.
off_ladder_limit <- 0.05

# Allele indices number the alleles 1, 2, 3, ... in order of size; repeat
# counts of a locus are mostly consecutive too. Fragment lengths are rarely
# below 100 base pairs and, for the repeats that need a conversion, mostly
# lie two or more apart.
looks_like_indices <- function(values) {
  distinct <- sort(unique(values))
  max(distinct) < 100 && (length(distinct) == 1L || mean(diff(distinct) == 1) >= 0.5)
}

# A locus of one value is converted whatever it is: no statistic of a
# monomorphic locus depends on its unit, and a short fragment (86 base
# pairs) fixed in the sample is as plain a length as any.
refuse_indices <- function(values, locus, size, call) {
  if (!looks_like_indices(values) || all(values == values[1])) return(invisible(NULL))
  stop_argument(sprintf(paste0(
    "locus %s holds small consecutive values (%s to %s), as allele indices or repeat counts ",
    "do, not fragment lengths: they are not converted with a repeat size of %s. Genepop and ",
    "FSTAT files often number the alleles (01, 02, ...) rather than give their sizes; give ",
    "repeat_size = 1 for such a locus (or NULL for all), or read the sizes from data that ",
    "hold them"), locus, format(min(values)), format(max(values)), format(size)), call)
}

refuse_off_ladder <- function(away, copies, locus, size, call) {
  if (away / copies <= off_ladder_limit) return(invisible(NULL))
  stop_argument(sprintf(paste0(
    "locus %s: %s of its gene copies (%d of %d) are off the ladder of a %s-base-pair repeat ",
    "(not a whole number of repeats from the other alleles), more than the %s that are ",
    "rounded onto it: the values are not fragment lengths of that repeat. Check ",
    "'repeat_size' for this locus; allele indices and repeat counts take repeat_size = 1"),
    locus, percent(away / copies), away, copies, format(size), percent(off_ladder_limit)),
    call)
}

percent <- function(share) {
  sprintf("%s%%", format(signif(100 * share, 2), scientific = FALSE))
}

warn_rounded <- function(off, call) {
  shown <- utils::head(off, 6L)
  listed <- paste(sprintf("%s %d -> %d (%d cop%s)", shown$locus, shown$allele, shown$repeats,
                          shown$copies, ifelse(shown$copies == 1L, "y", "ies")),
                  collapse = ", ")
  if (nrow(off) > nrow(shown)) {
    listed <- sprintf("%s and %d more", listed, nrow(off) - nrow(shown))
  }
  copies <- sum(off$copies)
  loci <- length(unique(off$locus))
  warn_tarnwick(sprintf(paste0(
    "%d gene cop%s at %d loc%s %s off the repeat ladder (not a whole number of repeats ",
    "from the other alleles of the locus) and %s rounded to the nearest repeat: %s"),
    copies, if (copies == 1L) "y" else "ies", loci, if (loci == 1L) "us" else "i",
    if (copies == 1L) "is" else "are", if (copies == 1L) "was" else "were", listed), call)
}

check_repeat_size <- function(repeat_size, loci, call) {
  valid <- is.numeric(repeat_size) &&
    all(is.finite(repeat_size) & repeat_size >= 1 & repeat_size == trunc(repeat_size))
  repeat_size <- if (valid) values_per_locus(repeat_size, loci)
  if (is.null(repeat_size)) {
    stop_argument(sprintf(paste0(
      "'repeat_size' must be NULL, one whole number of at least 1 (the repeat length in base ",
      "pairs), or one per locus (%d: %s), in the order of the loci or named by them"),
      length(loci), paste(loci, collapse = ", ")), call)
  }
  as.double(repeat_size)
}

# Fragment lengths are large and, at a locus, lie whole repeats apart;
# repeat counts are small. A locus whose values are all at least 50 and
# differ by multiples of 2 or more looks like base pairs.
warn_if_base_pairs <- function(values, call) {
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
