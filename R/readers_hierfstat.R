# hierfstat's layout: the population in one column (the first unless
# chosen), then one column per locus holding each genotype as one number,
# the two alleles packed with the same number of digits throughout (135143
# for 135 and 143; 1214 for 12 and 14), as many as half the digits of the
# largest value. hierfstat's own data sets carry several columns of levels
# before the loci (Locality, Patch; lev1 ... lev4): read as loci, such a
# column would give one-digit "genotypes" of one or two gene copies, so
# frames with more than one of them must say which columns are which.

genotypes_from_hierfstat <- function(x, name, ploidy, pop, loci, call) {
  if (ncol(x) < 2L) {
    stop_argument(sprintf(paste0(
      "'%s' is a data frame without columns deme, locus and allele, read as a hierfstat ",
      "data frame (population first, then one column per locus), but it has %d column"
    ), name, ncol(x)), call)
  }
  columns <- hierfstat_columns(x, name, pop, loci, call)
  for (column in c(columns$pop, columns$loci)) {
    check_label_column(x[[column]], names(x)[column], name, call)
  }
  locus_names <- names(x)[columns$loci]
  if (anyDuplicated(locus_names) || any(is.na(locus_names) | locus_names == "")) {
    stop_argument(sprintf("the locus columns of '%s' must have distinct names", name), call)
  }
  values <- hierfstat_values(x, columns$loci, name, call)
  ploidy <- values_per_locus(ploidy, locus_names)
  if (is.null(ploidy)) {
    stop_argument(sprintf(paste0(
      "'ploidy' must be 1 or 2, or one of them per locus column of '%s' (%d: %s), in their ",
      "order or named by them"), name, length(locus_names),
      paste(locus_names, collapse = ", ")), call)
  }
  if (columns$guessed) {
    hierfstat_refuse_levels(x, columns, values, ploidy, name, call)
  }
  digits <- hierfstat_digits(values[, ploidy == 2, drop = FALSE])
  hierfstat_check_diploid(values, ploidy, digits, locus_names, name, call)

  population <- hierfstat_population(x[columns$pop])
  unplaced <- is.na(population)
  if (any(unplaced)) {
    warn_tarnwick(sprintf("dropped %d individual%s without a population (column%s %s of '%s')",
                          sum(unplaced), if (sum(unplaced) == 1L) "" else "s",
                          if (length(columns$pop) == 1L) "" else "s",
                          paste(names(x)[columns$pop], collapse = ", "), name), call)
  }
  individuals <- if (.row_names_info(x) > 0L) rownames(x) else as.character(seq_len(nrow(x)))
  diploid <- matrix(ploidy == 2, nrow(values), ncol(values), byrow = TRUE)
  first <- ifelse(diploid, values %/% 10^digits, NA)
  second <- ifelse(diploid, values %% 10^digits, values)
  row <- rep(rep(seq_len(nrow(values)), ncol(values)), 2L)
  column <- rep(rep(seq_len(ncol(values)), each = nrow(values)), 2L)
  allele <- c(first, second)
  typed <- which(!is.na(allele) & allele != 0 & !unplaced[row])
  row <- row[typed]
  genotype_table(population[row],
                 individuals[row], factor(locus_names[column[typed]], levels = locus_names),
                 allele[typed], row, sprintf("'%s'", name), call)
}

# The population column and the locus columns, from pop = and loci = (names
# or positions) or, where neither is given, the first column and the rest.
hierfstat_columns <- function(x, name, pop, loci, call) {
  pick <- function(chosen, argument, what) {
    if (is.null(chosen)) return(NULL)
    at <- if (is.character(chosen)) match(chosen, names(x)) else
      if (is.numeric(chosen) && all(is.finite(chosen) & chosen == trunc(chosen)))
        as.integer(chosen) else NA
    valid <- length(chosen) >= 1L && !anyNA(at) && all(at >= 1L & at <= ncol(x)) &&
      !anyDuplicated(at)
    if (!valid) {
      stop_argument(sprintf(paste0(
        "'%s' must be %s, by name or by position (1 to %d) among the columns of '%s': %s"),
        argument, what, ncol(x), name, paste(names(x), collapse = ", ")), call)
    }
    at
  }
  pop_at <- pick(pop, "pop", "one column (or several: nested levels, the highest first)")
  loci_at <- pick(loci, "loci", "distinct columns")
  if (is.null(pop_at)) {
    pop_at <- setdiff(seq_len(ncol(x)), loci_at)[1]
    if (is.na(pop_at)) {
      stop_argument(sprintf("'loci' takes every column of '%s', leaving none for the population",
                            name), call)
    }
  }
  both <- intersect(pop_at, loci_at)
  if (length(both) > 0L) {
    stop_argument(sprintf("column %s of '%s' cannot be both the population ('pop') and a locus ('loci')",
                          names(x)[both[1]], name), call)
  }
  if (is.null(loci_at)) loci_at <- setdiff(seq_len(ncol(x)), pop_at)
  list(pop = pop_at, loci = loci_at, guessed = is.null(pop) && is.null(loci))
}

# The populations as a factor: the labels of one column in the order of
# its factor levels or sorted, or, from several columns of nested levels,
# their combinations ("1/2/1"), ordered by the highest level first.
hierfstat_population <- function(levels) {
  if (length(levels) == 1L) {
    labels <- ordered_labels(levels[[1]])
    return(factor(as.character(labels), levels = as.character(levels(labels))))
  }
  complete <- stats::complete.cases(levels)
  key <- do.call(paste, c(lapply(levels, as.character), sep = "/"))
  key[!complete] <- NA
  sorted <- do.call(order, unname(as.list(levels)))
  factor(key, levels = unique(key[sorted[complete[sorted]]]))
}

hierfstat_values <- function(x, loci, name, call) {
  for (locus in loci) {
    column <- x[[locus]]
    if (!is.numeric(column) && !(is.logical(column) && all(is.na(column)))) {
      stop_argument(sprintf(paste0(
        "column %s of '%s' must hold genotypes as whole numbers (alleles packed, e.g. ",
        "135143), not %s"), names(x)[locus], name, class(column)[1L]), call)
    }
  }
  values <- vapply(x[loci], as.double, numeric(nrow(x)))
  dim(values) <- c(nrow(x), length(loci))
  bad <- which(!is.na(values) & (!is.finite(values) | values < 0 | values != trunc(values) |
                                   values > 999999))
  if (length(bad) > 0L) {
    cell <- arrayInd(bad[1], dim(values))
    stop_argument(sprintf(paste0(
      "row %d, column %s of '%s': %s is not a genotype (alleles of up to 3 digits, ",
      "packed into one whole number)"), cell[1], names(x)[loci[cell[2]]], name,
      format(values[bad[1]])), call)
  }
  values
}

# As hierfstat reads them: half the digits of the largest value.
hierfstat_digits <- function(values) {
  largest <- suppressWarnings(max(values, na.rm = TRUE))
  if (is.finite(largest) && largest > 0) ceiling(nchar(format(largest, scientific = FALSE)) / 2)
  else 1
}

# The share of the typed values of each column that hold one allele only
# (a first allele 0), as levels and haploid loci do and diploid genotypes
# seldom do.
single_allele_share <- function(values, digits) {
  typed <- !is.na(values) & values > 0
  single <- typed & values < 10^digits
  colSums(single) / pmax(colSums(typed), 1)
}
single_allele_limit <- 0.1

# A column of levels groups the individuals in blocks: each of its values,
# within the groups of the columns of levels before it, holds consecutive
# rows, and there are far fewer such groups than rows. Levels are nested,
# and a lower level is often numbered afresh within each higher one.
columns_in_blocks <- function(values, population, eligible = rep(TRUE, ncol(values))) {
  key <- as.character(population)
  blocks <- logical(ncol(values))
  for (j in which(eligible)) {
    column <- values[, j]
    grouped <- paste(key, as.character(column), sep = "\r")
    runs <- sum(grouped[-1] != grouped[-length(grouped)]) + 1L
    distinct <- length(unique(grouped))
    blocks[j] <- length(unique(column)) >= 2L && runs == distinct &&
      distinct <= length(grouped) / 2
    if (blocks[j]) key <- grouped
  }
  blocks
}

# A frame whose columns were not chosen must hold one column of levels, the
# first: more columns of levels, or a first column that reads as genotypes
# while another reads as levels, are refused, naming the columns.
hierfstat_refuse_levels <- function(x, columns, values, ploidy, name, call) {
  locus_names <- names(x)[columns$loci]
  # judged with the digits that most locus columns have, so that one wide
  # column of levels does not make every genotype look short
  column_digits <- vapply(seq_len(ncol(values)), function(j) {
    hierfstat_digits(values[, j, drop = FALSE])
  }, numeric(1))
  typical <- as.numeric(names(which.max(rev(table(column_digits[ploidy == 2])))))
  if (length(typical) == 0L) typical <- 1
  single <- single_allele_share(values, typical) > single_allele_limit & ploidy == 2
  # a diploid locus fixed in every population also comes in blocks, but its
  # values hold two alleles
  blocks <- columns_in_blocks(values, x[[columns$pop]], single | ploidy == 1)
  first <- names(x)[columns$pop]
  first_values <- x[[columns$pop]]
  looks_typed <- any(single | blocks) && is.numeric(first_values) &&
    single_allele_share(matrix(as.double(first_values)), typical) <= single_allele_limit &&
    !columns_in_blocks(matrix(first_values), 1)
  if (!looks_typed && !any(blocks)) return(invisible(NULL))
  levels <- which(if (looks_typed) single | blocks else blocks)
  haploid <- setdiff(which(single), levels)
  # the example takes the last column of levels for the populations, as
  # hierfstat orders them from the highest level to the lowest
  # (all the levels where the lowest is numbered afresh within the higher)
  example_pop <- if (!any(blocks)) columns$loci[levels[1]] else {
    lowest <- max(which(blocks))
    nested <- length(unique(values[, lowest])) <
      nrow(unique(data.frame(x[columns$pop], values[, which(blocks)])))
    if (nested) c(columns$pop, columns$loci[which(blocks)]) else columns$loci[lowest]
  }
  example_loci <- setdiff(seq_len(ncol(x)), c(columns$loci[levels],
                                              if (!looks_typed) columns$pop))
  example <- sprintf("pop = %s, loci = %s", quoted_names(names(x)[example_pop]),
                     position_words(example_loci))
  if (length(haploid) > 0L) {
    ploidy_example <- ifelse(names(x)[example_loci] %in% locus_names[haploid], 1L, 2L)
    example <- sprintf("%s, ploidy = c(%s)", example, paste(
      sprintf("%s = %d", names(x)[example_loci], ploidy_example), collapse = ", "))
  }
  single_words <- if (length(haploid) == 0L) "" else sprintf(
    "; column%s %s hold%s mostly single alleles, as a haploid locus does",
    if (length(haploid) == 1L) "" else "s", paste(locus_names[haploid], collapse = ", "),
    if (length(haploid) == 1L) "s" else "")
  if (looks_typed) {
    shown <- utils::head(unique(first_values[!is.na(first_values)]), 3L)
    stop_argument(sprintf(paste0(
      "the first column of '%s', %s, does not look like populations: its values (%s) read as ",
      "genotypes, while column%s %s read%s as levels%s. Choose the population column with ",
      "pop = and the locus columns with loci =, e.g. %s"), name, first,
      paste(format(shown, scientific = FALSE), collapse = ", "),
      if (length(levels) == 1L) "" else "s", paste(locus_names[levels], collapse = ", "),
      if (length(levels) == 1L) "s" else "", single_words, example), call)
  }
  stop_argument(sprintf(paste0(
    "'%s' has more than one column of levels: %s, %s were taken for levels (their values ",
    "group the individuals in blocks, not genotypes)%s. Choose the population column with ",
    "pop = and the locus columns with loci =, e.g. %s"), name, first,
    paste(locus_names[levels], collapse = ", "), single_words, example), call)
}

quoted_names <- function(names) {
  quoted <- paste0("\"", names, "\"")
  if (length(names) == 1L) quoted else sprintf("c(%s)", paste(quoted, collapse = ", "))
}

position_words <- function(at) {
  if (length(at) == 0L) return("c()")
  if (length(at) == 1L) return(as.character(at))
  if (all(diff(at) == 1L)) return(sprintf("%d:%d", at[1], at[length(at)]))
  sprintf("c(%s)", paste(at, collapse = ", "))
}

# A column read as diploid whose values are mostly a single allele is a
# haploid locus or a column of levels: read as diploid it would count one
# gene copy per individual under a wrong coding.
hierfstat_check_diploid <- function(values, ploidy, digits, locus_names, name, call) {
  diploid <- which(ploidy == 2)
  share <- single_allele_share(values[, diploid, drop = FALSE], digits)
  wrong <- which(share > single_allele_limit)
  if (length(wrong) == 0L) return(invisible(NULL))
  j <- diploid[wrong[1]]
  suggestion <- replace(ploidy, j, 1)
  stop_argument(sprintf(paste0(
    "column %s of '%s': %s of its values are below %s, a single allele where a diploid ",
    "genotype packs two of %d digits: a haploid locus (give ploidy = c(%s)) or a column of ",
    "levels (leave it out with loci =)"), locus_names[j], name,
    sprintf("%.0f%%", 100 * share[wrong[1]]), format(10^digits, scientific = FALSE), digits,
    paste(sprintf("%s = %d", locus_names, suggestion), collapse = ", ")), call)
}
