# The long genotype table that every reader returns and every consumer
# (island_stats(), island_design(), the simulations given a design) takes:
# one row per typed gene copy with the columns deme (a factor), individual
# (character, NA where the input names none), locus (a factor) and allele
# (integer); demes and loci as factors in the order of the data, every level
# with at least one gene copy; rows ordered by locus, then deme, then
# individual as the data give them, the copies of an individual in
# increasing order where the input keeps no order of copies. Readers hand
# their typed copies to genotype_table(), which sorts them once.

# The columns of a long data frame given as input: a data frame with any of
# them is read as one, and must then have them all.
long_columns <- c("deme", "locus", "allele")

# position: the individual's place in the input (ties keep the input order);
# allele_order: whether the copies of an individual are put in increasing
# order, for inputs that keep none.
genotype_table <- function(deme, individual, locus, allele, position, what, call,
                           allele_order = TRUE) {
  order <- if (allele_order) {
    order(as.integer(locus), as.integer(deme), position, allele)
  } else {
    order(as.integer(locus), as.integer(deme), position)
  }
  table <- data.frame(deme = deme[order], individual = as.character(individual)[order],
                      locus = locus[order], allele = as.integer(allele)[order],
                      stringsAsFactors = FALSE)
  drop_untyped(table, what, call)
}

# Demes and loci are taken in the order of a factor's levels, otherwise in
# sorted order of their labels; labels without any gene copy are left out.
# Whole numbers are labelled as they are written (100000, not R's "1e+05"),
# as the file readers label them, so that the same data read alike.
ordered_labels <- function(x) {
  if (is.factor(x)) return(droplevels(x))
  values <- sort(unique(x))
  factor(x, levels = values, labels = number_labels(values))
}

number_labels <- function(x) {
  if (!is.numeric(x)) return(as.character(x))
  whole <- is.finite(x) & x == trunc(x) & abs(x) < 1e15
  labels <- as.character(x)
  labels[whole] <- vapply(x[whole], format, "", scientific = FALSE, trim = TRUE)
  labels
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

# The columns a reader takes labels or values from must be plain vectors:
# a Date or POSIXct column would be read as all missing, a list or a matrix
# column would fail inside the reader.
check_label_column <- function(column, label, name, call) {
  plain <- is.atomic(column) && is.null(dim(column)) &&
    (is.numeric(column) || is.character(column) || is.factor(column) || is.logical(column)) &&
    !inherits(column, c("Date", "POSIXt", "difftime"))
  if (!plain) {
    stop_argument(sprintf(paste0(
      "column %s of '%s' is of class %s: it must be a plain column of numbers, text or a ",
      "factor"), label, name, class(column)[1L]), call)
  }
}
