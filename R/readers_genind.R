# adegenet's genind objects, read through adegenet's accessors.

genotypes_from_genind <- function(x, name, call) {
  if (!requireNamespace("adegenet", quietly = TRUE)) {
    stop_argument(sprintf("'%s' is a genind object: reading it needs the package adegenet",
                          name), call)
  }
  if (!identical(x@type, "codom")) {
    stop_argument(sprintf(paste0(
      "'%s' is a genind object of type \"%s\": only codominant markers (type \"codom\") ",
      "have alleles to count"), name, x@type), call)
  }
  populations <- adegenet::pop(x)
  if (is.null(populations)) {
    stop_argument(sprintf(paste0(
      "'%s' is a genind object without populations: set them with adegenet::pop(%s) <- ..."
    ), name, name), call)
  }
  counts <- adegenet::tab(x)
  column_locus <- adegenet::locFac(x)
  labels <- unlist(adegenet::alleles(x), use.names = FALSE)
  values <- suppressWarnings(as.numeric(labels))
  bad <- which(is.na(values) | values != trunc(values) | abs(values) > .Machine$integer.max)
  if (length(bad) > 0L) {
    stop_argument(sprintf(paste0(
      "locus %s of '%s': allele \"%s\" is not a whole number; the statistics need alleles ",
      "coded as numbers (repeat counts or fragment lengths)"
    ), as.character(column_locus[bad[1]]), name, labels[bad[1]]), call)
  }
  unplaced <- is.na(populations)
  if (any(unplaced)) {
    warn_tarnwick(sprintf("dropped %d individual%s without a population (adegenet::pop(%s))",
                          sum(unplaced), if (sum(unplaced) == 1L) "" else "s", name), call)
  }
  # adegenet's readers make an allele "00" or "000" of the untyped half of a
  # genotype such as 0012, where the files hold one typed copy; as in the
  # files, those copies are not typed.
  untyped <- grepl("^00+$", labels)
  if (any(untyped)) {
    copies <- colSums(counts[!unplaced, untyped, drop = FALSE], na.rm = TRUE)
    loci <- unique(as.character(column_locus[untyped]))
    warn_tarnwick(sprintf(paste0(
      "%d gene cop%s of '%s' with allele \"%s\" (at %s), as adegenet's readers make of the ",
      "untyped half of a genotype such as 0012, %s taken as not typed"),
      sum(copies), if (sum(copies) == 1L) "y" else "ies", name, labels[untyped][1],
      paste(loci, collapse = ", "), if (sum(copies) == 1L) "is" else "are"), call)
    counts[, untyped] <- 0
  }
  present <- which(!is.na(counts) & counts > 0 & !unplaced, arr.ind = TRUE)
  copies <- counts[present]
  individual <- rep(present[, 1], copies)
  column <- rep(present[, 2], copies)
  populations <- droplevels(as.factor(populations))
  # a genind object keeps no order of the copies of a genotype
  genotype_table(populations[individual], adegenet::indNames(x)[individual],
                 factor(as.character(column_locus[column]), levels = adegenet::locNames(x)),
                 values[column], individual, sprintf("'%s'", name), call)
}
