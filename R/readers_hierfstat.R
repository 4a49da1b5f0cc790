# hierfstat's layout: the population in the first column, then one column
# per locus holding each genotype as one number, the two alleles packed with
# the same number of digits throughout (135143 for 135 and 143; 1214 for 12
# and 14), as many as half the digits of the largest value.
genotypes_from_hierfstat <- function(x, name, ploidy, call) {
  if (ncol(x) < 2L) {
    stop_argument(sprintf(paste0(
      "'%s' is a data frame without columns deme, locus and allele, read as a hierfstat ",
      "data frame (population first, then one column per locus), but it has %d column"
    ), name, ncol(x)), call)
  }
  loci <- names(x)[-1]
  if (anyDuplicated(loci) || any(is.na(loci) | loci == "")) {
    stop_argument(sprintf("the locus columns of '%s' must have distinct names", name), call)
  }
  for (locus in loci) {
    column <- x[[locus]]
    if (!is.numeric(column) && !(is.logical(column) && all(is.na(column)))) {
      stop_argument(sprintf(paste0(
        "column %s of '%s' must hold genotypes as whole numbers (alleles packed, e.g. ",
        "135143), not %s"), locus, name, class(column)[1L]), call)
    }
  }
  values <- vapply(x[-1], as.double, numeric(nrow(x)))
  dim(values) <- c(nrow(x), length(loci))
  bad <- which(!is.na(values) & (!is.finite(values) | values < 0 | values != trunc(values) |
                                   values > 999999))
  if (length(bad) > 0L) {
    cell <- arrayInd(bad[1], dim(values))
    stop_argument(sprintf(paste0(
      "row %d, column %s of '%s': %s is not a genotype (alleles of up to 3 digits, ",
      "packed into one whole number)"), cell[1], loci[cell[2]], name,
      format(values[bad[1]])), call)
  }
  population <- x[[1]]
  unplaced <- is.na(population)
  if (any(unplaced)) {
    warn_tarnwick(sprintf("dropped %d individual%s without a population (column %s of '%s')",
                          sum(unplaced), if (sum(unplaced) == 1L) "" else "s",
                          names(x)[1], name), call)
  }
  individuals <- if (.row_names_info(x) > 0L) rownames(x) else as.character(seq_len(nrow(x)))
  if (ploidy == 1L) {
    alleles <- list(values)
  } else {
    largest <- suppressWarnings(max(values, na.rm = TRUE))
    digits <- if (is.finite(largest)) ceiling(nchar(format(largest, scientific = FALSE)) / 2) else 1
    alleles <- list(values %/% 10^digits, values %% 10^digits)
  }
  copies <- length(alleles)
  row <- rep(rep(seq_len(nrow(values)), length(loci)), copies)
  column <- rep(rep(seq_along(loci), each = nrow(values)), copies)
  allele <- unlist(alleles, use.names = FALSE)
  allele[allele == 0] <- NA
  allele[unplaced[row]] <- NA
  typed <- which(!is.na(allele))
  row <- row[typed]
  demes <- ordered_labels(population)
  genotype_table(factor(as.character(demes[row]), levels = as.character(levels(demes))),
                 individuals[row], factor(loci[column[typed]], levels = loci), allele[typed],
                 row, sprintf("'%s'", name), call)
}
