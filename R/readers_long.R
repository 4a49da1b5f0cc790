# The long data frame as input: one row per gene copy, with its deme, locus
# and allele (and, optionally, its individual).

genotypes_from_long <- function(x, name, call) {
  x <- check_long_genotypes(x, name, call)
  deme <- ordered_labels(x$deme)
  locus <- ordered_labels(x$locus)
  individual <- if ("individual" %in% names(x)) as.character(x$individual) else
    rep(NA_character_, nrow(x))
  # factors of the labels as text, so that numeric demes print as they read
  genotype_table(factor(as.character(deme), levels = as.character(levels(deme))), individual,
                 factor(as.character(locus), levels = as.character(levels(locus))),
                 x$allele, seq_len(nrow(x)), sprintf("'%s'", name), call,
                 allele_order = FALSE)
}

# Returns the data frame with the rows of missing values left out.
check_long_genotypes <- function(genotypes, name, call) {
  absent <- setdiff(long_columns, names(genotypes))
  if (length(absent) > 0L) {
    stop_argument(sprintf("'%s' must have columns deme, locus and allele; missing: %s",
                          name, paste(absent, collapse = ", ")), call)
  }
  for (column in intersect(c(long_columns, "individual"), names(genotypes))) {
    check_label_column(genotypes[[column]], column, name, call)
  }
  # The genotypes that the simulations return hold every data set, told
  # apart by column set: read whole, they would be one data set pooling all.
  if ("set" %in% names(genotypes)) {
    sets <- unique(genotypes$set[!is.na(genotypes$set)])
    if (length(sets) > 1L) {
      stop_argument(sprintf(paste0(
        "'%s' holds %d data sets (column set, as the genotypes of a simulation hold them): ",
        "give one, as in %s[%s$set == %s, ]"
      ), name, length(sets), name, name, format(sets[1L])), call)
    }
  }
  allele <- genotypes$allele
  if (!is.numeric(allele) && !(is.logical(allele) && all(is.na(allele)))) {
    stop_argument(sprintf(paste0(
      "'%s$allele' must hold integer allele values (repeat counts or labels), not %s"
    ), name, class(allele)[1L]), call)
  }
  missing <- is.na(genotypes$deme) | is.na(genotypes$locus) | is.na(allele)
  if (any(missing)) {
    warn_tarnwick(sprintf("dropped %d gene cop%s with a missing deme, locus or allele",
                          sum(missing), if (sum(missing) == 1L) "y" else "ies"), call)
  }
  # rows are reported as the user numbers them, before any was dropped
  rows <- which(!missing)
  genotypes <- genotypes[rows, , drop = FALSE]
  allele <- allele[rows]
  if (nrow(genotypes) == 0L) {
    stop_argument(sprintf(paste0("'%s' holds no gene copies: at least 1 deme with 1 gene ",
                                 "copy is needed"), name), call)
  }
  bad <- !is.finite(allele) | allele != trunc(allele) |
    abs(allele) > .Machine$integer.max
  if (any(bad)) {
    stop_argument(sprintf("'%s$allele' must hold integer allele values; row %d holds %s",
                          name, rows[which(bad)[1L]], format(allele[bad][1L])), call)
  }
  genotypes
}
