# STRUCTURE files (.str), read here rather than with
# adegenet::read.structure(), which needs the numbers of individuals and
# loci and the layout of the columns, and asks for them at the console when
# they are not given.
#
# An optional first line of marker names; then one line per individual (two
# alleles per locus) or two lines per individual (one allele per locus on
# each, the two lines under the same label), each starting with the label
# and the population (a number); -9 for a gene copy not typed. With a line
# of marker names, one line per individual with one allele per locus is
# read as haploid.

structure_missing <- -9

genotypes_from_structure <- function(file, text, call) {
  at <- function(lines) sprintf("%s of %s", line_words(lines), file)
  lines <- which(text != "")
  if (length(lines) < 1L) {
    stop_argument(sprintf(paste0(
      "the STRUCTURE file %s is empty: it must hold a line per individual (or two), each ",
      "with a label, a population and alleles"), file), call)
  }
  fields <- lapply(text[lines], line_fields)
  width <- lengths(fields)
  # the first line may be the marker names, with fewer fields
  usual <- as.integer(names(which.max(table(if (length(width) > 1L) width[-1] else width))))
  named <- width[1] < usual
  markers <- if (named) fields[[1]] else NULL
  rows <- if (named) seq_along(lines)[-1] else seq_along(lines)
  wrong <- rows[width[rows] != usual]
  if (length(wrong) > 0L) {
    stop_argument(sprintf(paste0(
      "%s holds %d fields where the other lines of individuals hold %d"),
      at(lines[wrong[1]]), width[wrong[1]], usual), call)
  }
  if (usual < 3L) {
    stop_argument(sprintf(paste0(
      "%s holds %d field%s: a line of an individual holds its label, its population and ",
      "alleles"), at(lines[rows[1]]), usual, if (usual == 1L) "" else "s"), call)
  }
  labels <- vapply(fields[rows], `[`, "", 1L)
  paired <- length(rows) %% 2L == 0L &&
    all(labels[c(TRUE, FALSE)] == labels[c(FALSE, TRUE)])
  alleles_per_line <- usual - 2L
  layout <- structure_layout(alleles_per_line, length(markers), paired, named)
  # With marker names, columns between the population and the genotypes
  # (POPFLAG, LOCDATA, PHENOTYPE, EXTRACOLS) are passed over: the genotypes
  # are the last columns, as STRUCTURE reads them.
  extras <- if (is.null(layout)) 0L else layout$extras
  if (extras > 0L) {
    # said, since a marker name left out of the first line looks the same
    warn_tarnwick(sprintf(paste0(
      "the lines of individuals of the STRUCTURE file %s hold %d column%s between the ",
      "population and the genotypes of the %d markers named on %s (field%s %s), taken for ",
      "POPFLAG, LOCDATA or phenotype columns and not read"), file, extras,
      if (extras == 1L) "" else "s", length(markers), at(lines[1]),
      if (extras == 1L) "" else "s",
      if (extras == 1L) "3" else sprintf("3 to %d", 2L + extras)), call)
    fields[rows] <- lapply(fields[rows], function(f) f[-(2L + seq_len(extras))])
    usual <- usual - extras
  }
  if (is.null(layout) && !named) {
    stop_argument(sprintf(paste0(
      "the lines of individuals of the STRUCTURE file %s hold %d alleles after the label and ",
      "the population: one line per diploid individual holds two per locus (haploid data ",
      "need a first line of marker names)"), file, alleles_per_line), call)
  }
  if (is.null(layout)) {
    stop_argument(sprintf(paste0(
      "%s names %d markers, but the lines of individuals hold %d alleles after the label and ",
      "the population: %d (one line per individual, haploid, or two lines per individual) or ",
      "%d (one line per individual, diploid)"), at(lines[1]), length(markers),
      alleles_per_line, length(markers), 2L * length(markers)), call)
  }
  loci <- if (named) markers else paste0("L", seq_len(layout$loci))
  repeated <- which(duplicated(loci))
  if (length(repeated) > 0L) {
    stop_argument(sprintf("%s: marker %s is named twice", at(lines[1]), loci[repeated[1]]), call)
  }

  cells <- matrix(unlist(fields[rows], use.names = FALSE), ncol = usual, byrow = TRUE)
  numbers <- suppressWarnings(as.numeric(cells[, -1, drop = FALSE]))
  dim(numbers) <- c(nrow(cells), usual - 1L)
  bad <- which(is.na(numbers) | numbers != trunc(numbers) |
                 (numbers < 0 & numbers != structure_missing) | abs(numbers) > .Machine$integer.max)
  if (length(bad) > 0L) {
    cell <- arrayInd(bad[1], dim(numbers))
    what <- if (cell[2] == 1L) "the population" else "an allele"
    stop_argument(sprintf(paste0(
      "line %d, field %d of %s: \"%s\" is not %s, which is a whole number (%s for a gene copy ",
      "not typed)"), lines[rows[cell[1]]], cell[2] + 1L + if (cell[2] > 1L) extras else 0L, file, cells[cell[1], cell[2] + 1L], what,
      structure_missing), call)
  }
  population <- numbers[, 1]
  if (!named && nrow(numbers) > 1L && all(numbers[, 2] == numbers[1, 2]) &&
      numbers[1, 2] != structure_missing) {
    warn_tarnwick(sprintf(paste0(
      "field 3 of every line of the STRUCTURE file %s holds %s, as a POPFLAG or LOCDATA ",
      "column does: it is read as an allele of locus L1. If it is not a locus, give the file ",
      "a first line of marker names, after which the columns between the population and the ",
      "genotypes are not read"), file, format_number(numbers[1, 2])), call)
  }
  individual <- seq_len(nrow(cells))
  if (layout$lines == 2L) {
    first <- c(TRUE, FALSE)
    split_population <- which(population[first] != population[!first])
    if (length(split_population) > 0L) {
      pair <- lines[rows[2L * split_population[1] - c(1L, 0L)]]
      stop_argument(sprintf("%s: the two lines of individual %s give different populations",
                            at(pair), labels[2L * split_population[1]]), call)
    }
    individual <- rep(seq_len(nrow(cells) / 2L), each = 2L)
  }
  if (any(population == structure_missing)) {
    line <- lines[rows[which(population == structure_missing)[1]]]
    stop_argument(sprintf("%s: the population is missing (%s)", at(line), structure_missing),
                  call)
  }
  # one gene copy per allele field: its individual and its locus
  alleles <- numbers[, -1, drop = FALSE]
  locus_of_field <- if (layout$lines == 1L && layout$ploidy == 2L) {
    rep(seq_len(layout$loci), each = 2L)
  } else {
    seq_len(layout$loci)
  }
  row <- rep(seq_len(nrow(alleles)), ncol(alleles))
  column <- rep(locus_of_field, each = nrow(alleles))
  allele <- as.vector(alleles)
  typed <- which(allele != structure_missing)
  row <- row[typed]
  demes <- format_number(sort(unique(population)))
  genotype_table(factor(format_number(population[row]), levels = demes),
                 labels[row], factor(loci[column[typed]], levels = loci), allele[typed],
                 individual[row], sprintf("the STRUCTURE file %s", file), call)
}

format_number <- function(x) format(x, scientific = FALSE, trim = TRUE)

# Lines per individual, ploidy and number of loci from the alleles on a line.
# extras: the columns between the population and the genotypes, known only
# from the marker names (diploid data; haploid ones would be ambiguous).
structure_layout <- function(alleles, markers, paired, named) {
  if (paired) {
    if (named && alleles < markers) return(NULL)
    return(list(lines = 2L, ploidy = 2L, loci = if (named) markers else alleles,
                extras = if (named) alleles - markers else 0L))
  }
  if (named) {
    if (alleles == markers) return(list(lines = 1L, ploidy = 1L, loci = markers, extras = 0L))
    if (alleles >= 2L * markers) {
      return(list(lines = 1L, ploidy = 2L, loci = markers, extras = alleles - 2L * markers))
    }
    return(NULL)
  }
  if (alleles %% 2L != 0L || alleles == 0L) return(NULL)
  list(lines = 1L, ploidy = 2L, loci = alleles / 2L, extras = 0L)
}
