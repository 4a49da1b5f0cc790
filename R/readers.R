# Reading observed genotypes from the formats population geneticists keep
# them in: adegenet genind objects, Genepop files, hierfstat data frames and
# the long data frame of one row per gene copy. Every reader returns the same
# long table (deme, individual, locus, allele; one row per typed gene copy,
# demes and loci as factors in the order of the data), so that the same data
# give the same design and the same statistics whatever the format.
#
# Genepop files are read here rather than with adegenet::read.genepop(),
# which refuses files not named *.gen, refuses haploid genotypes, reads
# 3-digit codings only when told to, takes the 0 of a half-missing genotype
# ("0014") as an allele "00", and names no line in its errors.

island_genotypes <- function(x, repeat_size = NULL, demes = NULL, ploidy = 2L) {
  call <- sys.call()
  read_genotypes(x, "x", repeat_size, demes, ploidy, call)
}

# The reading shared by island_genotypes(), island_stats() and
# island_design(): the long table, the demes chosen, alleles in repeats.
read_genotypes <- function(x, name, repeat_size, demes, ploidy, call, units = TRUE) {
  if (!is_whole_number(ploidy) || !(ploidy %in% 1:2)) {
    stop_argument("'ploidy' must be 1 or 2", call)
  }
  genotypes <- genotypes_from_input(x, name, ploidy, call)
  genotypes <- select_demes(genotypes, demes, call)
  if (units) genotypes <- genotypes_in_repeats(genotypes, repeat_size, call)
  genotypes
}

# The columns of the long data frame: a data frame with any of them is read
# as one, and must then have them all.
long_columns <- c("deme", "locus", "allele")

genotypes_from_input <- function(x, name, ploidy, call) {
  if (inherits(x, "genind")) {
    return(genotypes_from_genind(x, name, call))
  }
  if (is.character(x) && length(x) == 1L && !is.na(x)) {
    if (!file.exists(x) || dir.exists(x)) {
      stop_argument(sprintf("'%s' must name an existing Genepop file; there is no file %s",
                            name, x), call)
    }
    return(genotypes_from_genepop(x, call))
  }
  if (is.data.frame(x)) {
    if (any(long_columns %in% names(x))) {
      return(genotypes_from_long(x, name, call))
    }
    return(genotypes_from_hierfstat(x, name, ploidy, call))
  }
  stop_argument(sprintf(paste0(
    "'%s' must be a genind object, the path of a Genepop file, a data frame with columns ",
    "deme, locus and allele, or a hierfstat data frame (population first, then one column ",
    "per locus)"
  ), name), call)
}

# Demes and loci that the data list but where no gene copy is typed have no
# place in a design or in the statistics.
drop_untyped <- function(genotypes, what, call) {
  for (column in c("deme", "locus")) {
    values <- genotypes[[column]]
    empty <- levels(values)[tabulate(as.integer(values), nlevels(values)) == 0L]
    if (length(empty) > 0L) {
      one <- length(empty) == 1L
      kind <- if (column == "deme") c("population", "populations") else c("locus", "loci")
      warn_tarnwick(sprintf("%s %s of %s %s no typed gene copy and %s left out",
                            kind[2L - one], paste(empty, collapse = ", "), what,
                            if (one) "has" else "have", if (one) "is" else "are"), call)
      genotypes[[column]] <- droplevels(values)
    }
  }
  if (nrow(genotypes) == 0L) {
    stop_argument(sprintf("%s holds no typed gene copy", what), call)
  }
  genotypes
}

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
  present <- which(!is.na(counts) & counts > 0 & !unplaced, arr.ind = TRUE)
  copies <- counts[present]
  individual <- rep(present[, 1], copies)
  column <- rep(present[, 2], copies)
  loci <- factor(as.character(column_locus[column]), levels = adegenet::locNames(x))
  individuals <- adegenet::indNames(x)
  populations <- droplevels(as.factor(populations))
  # rows of one individual together, in the object's order of individuals,
  # its alleles in increasing order (a genind object keeps no order of copies)
  order <- order(as.integer(loci), as.integer(populations[individual]), individual,
                 values[column])
  table <- data.frame(deme = populations[individual][order],
                      individual = individuals[individual][order], locus = loci[order],
                      allele = as.integer(values[column][order]), stringsAsFactors = FALSE)
  drop_untyped(table, sprintf("'%s'", name), call)
}

genotypes_from_genepop <- function(file, call) {
  lines <- readLines(file, warn = FALSE)
  text <- trimws(lines)
  if (length(text) == 0L || all(text == "")) {
    stop_argument(sprintf(paste0(
      "the Genepop file %s is empty: it must hold a title line, the locus names and ",
      "populations each opened by a POP line"), file), call)
  }
  at <- function(line, field = NULL, locus = NULL) {
    if (is.null(field)) return(sprintf("line %d of %s", line, file))
    sprintf("line %d, field %d (locus %s) of %s", line, field, locus, file)
  }
  # a POP line may carry more words, but never the comma of an individual
  is_pop <- grepl("^pop([[:space:]][^,]*)?$", text, ignore.case = TRUE)
  is_pop[1] <- FALSE
  first_pop <- which(is_pop)[1]
  if (is.na(first_pop)) {
    stop_argument(sprintf(paste0(
      "the Genepop file %s holds no POP line: after the title and the locus names, ",
      "each population starts with a line POP"), file), call)
  }

  # Locus names: one per line, or several on a line separated by commas.
  name_lines <- seq_len(first_pop - 1L)[-1]
  names_by_line <- lapply(strsplit(text[name_lines], ","), function(n) trimws(n[trimws(n) != ""]))
  loci <- unlist(names_by_line, use.names = FALSE)
  if (length(loci) == 0L) {
    stop_argument(sprintf("%s: POP comes before any locus name; the locus names follow the title line",
                          at(first_pop)), call)
  }
  repeated <- which(duplicated(loci))
  if (length(repeated) > 0L) {
    line <- name_lines[rep(seq_along(names_by_line), lengths(names_by_line))[repeated[1]]]
    stop_argument(sprintf("%s: locus %s is named twice", at(line), loci[repeated[1]]), call)
  }

  body <- seq.int(first_pop, length(text))
  body <- body[text[body] != ""]
  population <- cumsum(is_pop[body])
  individual_lines <- body[!is_pop[body]]
  population <- population[!is_pop[body]]
  comma <- regexpr(",", text[individual_lines], fixed = TRUE)
  if (any(comma < 0L)) {
    line <- individual_lines[comma < 0L][1]
    stop_argument(sprintf(paste0(
      "%s cannot be read: \"%s\" is neither a POP line nor an individual ",
      "(a name, a comma, then one genotype per locus)"), at(line), text[line]), call)
  }
  individuals <- trimws(substr(text[individual_lines], 1L, comma - 1L))
  fields <- strsplit(trimws(substring(text[individual_lines], comma + 1L)), "[[:space:]]+")
  fields <- lapply(fields, function(f) f[f != ""])
  wrong <- which(lengths(fields) != length(loci))
  if (length(wrong) > 0L) {
    stop_argument(sprintf("%s holds %d genotype%s for %d loci", at(individual_lines[wrong[1]]),
                          lengths(fields)[wrong[1]], if (lengths(fields)[wrong[1]] == 1L) "" else "s",
                          length(loci)), call)
  }
  genotypes <- matrix(unlist(fields, use.names = FALSE), ncol = length(loci), byrow = TRUE)
  field_at <- function(index) {
    cell <- arrayInd(index, dim(genotypes))
    at(individual_lines[cell[1]], cell[2], loci[cell[2]])
  }
  not_digits <- which(!grepl("^[0-9]+$", genotypes))
  if (length(not_digits) > 0L) {
    stop_argument(sprintf("%s: \"%s\" is not a genotype, which is written in digits only",
                          field_at(not_digits[1]), genotypes[not_digits[1]]), call)
  }

  # Alleles have 2 or 3 digits throughout a file, and a genotype holds one
  # (haploid) or two (diploid): the coding that reads more genotypes is the
  # file's, and the first genotype it cannot read is reported.
  width <- nchar(genotypes)
  readable <- c(sum(width %in% c(2L, 4L)), sum(width %in% c(3L, 6L)))
  digits <- if (readable[2] > readable[1]) 3L else 2L
  unreadable <- which(!(width %in% c(digits, 2L * digits)))
  if (length(unreadable) > 0L) {
    index <- unreadable[1]
    problem <- if (width[index] == 3L * digits) {
      sprintf("holds three alleles of %d digits; a genotype holds one (haploid) or two (diploid)",
              digits)
    } else {
      sprintf("has %d digits, but the alleles of this file have %d digits, so a genotype has %d (haploid) or %d (diploid)",
              width[index], digits, digits, 2L * digits)
    }
    stop_argument(sprintf("%s: \"%s\" %s", field_at(index), genotypes[index], problem), call)
  }
  first <- as.integer(substr(genotypes, 1L, digits))
  second <- ifelse(width == 2L * digits,
                   as.integer(substr(genotypes, digits + 1L, 2L * digits)), NA_integer_)
  # 0 marks a gene copy that was not typed
  first[first == 0L] <- NA_integer_
  second[!is.na(second) & second == 0L] <- NA_integer_

  cells <- length(genotypes)
  row <- rep(rep(seq_len(nrow(genotypes)), ncol(genotypes)), 2L)
  column <- rep(rep(seq_len(ncol(genotypes)), each = nrow(genotypes)), 2L)
  allele <- c(first, second)
  copy <- rep(1:2, each = cells)
  lowest_first <- order(column, row, allele, copy)
  keep <- lowest_first[!is.na(allele[lowest_first])]
  demes <- factor(as.character(population[row[keep]]),
                  levels = as.character(seq_len(sum(is_pop))))
  table <- data.frame(deme = demes, individual = individuals[row[keep]],
                      locus = factor(loci[column[keep]], levels = loci),
                      allele = allele[keep], stringsAsFactors = FALSE)
  table <- table[order(as.integer(table$locus), as.integer(table$deme)), ]
  rownames(table) <- NULL
  drop_untyped(table, sprintf("the Genepop file %s", file), call)
}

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
  keep <- which(!is.na(allele))
  keep <- keep[order(column[keep], row[keep], allele[keep])]
  demes <- stats_ordered_factor(population)
  table <- data.frame(deme = factor(as.character(demes[row[keep]]),
                                    levels = as.character(levels(demes))),
                      individual = individuals[row[keep]],
                      locus = factor(loci[column[keep]], levels = loci),
                      allele = as.integer(allele[keep]), stringsAsFactors = FALSE)
  table <- table[order(as.integer(table$locus), as.integer(table$deme)), ]
  rownames(table) <- NULL
  drop_untyped(table, sprintf("'%s'", name), call)
}

# The long data frame: one row per gene copy, with its deme, locus and
# allele (and, optionally, its individual).
genotypes_from_long <- function(x, name, call) {
  x <- stats_check_genotypes(x, name, call)
  deme <- stats_ordered_factor(x$deme)
  locus <- stats_ordered_factor(x$locus)
  individual <- if ("individual" %in% names(x)) as.character(x$individual) else
    rep(NA_character_, nrow(x))
  order <- order(as.integer(locus), as.integer(deme))
  data.frame(deme = factor(as.character(deme), levels = as.character(levels(deme)))[order],
             individual = individual[order],
             locus = factor(as.character(locus), levels = as.character(levels(locus)))[order],
             allele = as.integer(x$allele)[order], stringsAsFactors = FALSE)
}

select_demes <- function(genotypes, demes, call) {
  if (is.null(demes)) {
    return(genotypes)
  }
  known <- levels(genotypes$deme)
  if (!(is.character(demes) || is.numeric(demes) || is.factor(demes)) || length(demes) == 0L ||
      anyNA(demes) || anyDuplicated(as.character(demes))) {
    stop_argument("'demes' must be NULL or distinct labels of demes of the data", call)
  }
  demes <- as.character(demes)
  unknown <- setdiff(demes, known)
  if (length(unknown) > 0L) {
    shown <- if (length(known) > 20L) c(known[1:20], "...") else known
    stop_argument(sprintf("'demes' names %s %s, not in the data, whose demes are %s",
                          if (length(unknown) == 1L) "population" else "populations",
                          paste0("\"", unknown, "\"", collapse = ", "),
                          paste(shown, collapse = ", ")), call)
  }
  genotypes <- genotypes[as.character(genotypes$deme) %in% demes, , drop = FALSE]
  genotypes$deme <- factor(as.character(genotypes$deme), levels = demes)
  genotypes$locus <- droplevels(genotypes$locus)
  genotypes <- genotypes[order(as.integer(genotypes$locus), as.integer(genotypes$deme)), ,
                         drop = FALSE]
  rownames(genotypes) <- NULL
  genotypes
}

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
