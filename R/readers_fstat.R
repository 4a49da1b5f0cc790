# FSTAT files (.dat), read here rather than with adegenet::read.fstat(),
# which takes the 0 of a half-typed genotype ("0014") for an allele "00".
#
# The first line holds four whole numbers: the numbers of populations and
# of loci, the highest allele and the digits of an allele (1, 2 or 3); then
# one locus name per line; then one line per individual: its population (a
# number) and one genotype per locus. As FSTAT reads them, a genotype is a
# number, the two alleles packed with that many digits each (0814 or 814 for
# 8/14 with 2 digits), 0 for a gene copy not typed. Individuals carry no
# names, and populations are labelled by their numbers.

genotypes_from_fstat <- function(file, text, call) {
  at <- function(lines) sprintf("%s of %s", line_words(lines), file)
  lines <- which(text != "")
  if (length(lines) == 0L) {
    stop_argument(sprintf(paste0(
      "the FSTAT file %s is empty: it must hold a first line of four numbers (populations, ",
      "loci, highest allele, digits of an allele), the locus names, then one line per ",
      "individual"), file), call)
  }
  header <- as.integer(fstat_whole_numbers(line_fields(text[lines[1]])))
  if (length(header) != 4L || anyNA(header) || header[2] < 1L || !(header[4] %in% 1:3)) {
    stop_argument(sprintf(paste0(
      "%s: \"%s\" is not the first line of an FSTAT file, four whole numbers: the numbers of ",
      "populations and of loci (at least 1), the highest allele and the digits of an allele ",
      "(1, 2 or 3)"), at(lines[1]), text[lines[1]]), call)
  }
  count <- header[2]
  digits <- header[4]
  name_lines <- lines[-1][seq_len(min(count, length(lines) - 1L))]
  # A name may hold spaces ("Loc 1"), as FSTAT and adegenet read the whole
  # line; a line of several numbers is an individual, met where the first
  # line declares more loci than the file names.
  not_name <- vapply(text[name_lines], function(line) {
    fields <- line_fields(line)
    length(fields) > 1L && all(grepl("^[0-9]+$", fields))
  }, logical(1), USE.NAMES = FALSE)
  if (length(name_lines) < count || any(not_name)) {
    wrong <- name_lines[not_name]
    stop_argument(sprintf(paste0(
      "%s: line %d declares %d loci, whose names follow one per line, but %s"),
      at(if (length(wrong) > 0L) wrong[1] else lines[1]), lines[1], count,
      if (length(wrong) > 0L) sprintf("\"%s\" is not one locus name", text[wrong[1]]) else
        sprintf("the file holds only %d more line%s", length(name_lines),
                if (length(name_lines) == 1L) "" else "s")), call)
  }
  loci <- text[name_lines]
  repeated <- which(duplicated(loci))
  if (length(repeated) > 0L) {
    twice <- name_lines[loci == loci[repeated[1]]][1:2]
    stop_argument(sprintf("%s: locus %s is named twice", at(twice), loci[repeated[1]]), call)
  }

  individual_lines <- setdiff(lines, c(lines[1], name_lines))
  if (length(individual_lines) == 0L) {
    stop_argument(sprintf("the FSTAT file %s holds no individual after its locus names", file),
                  call)
  }
  fields <- lapply(text[individual_lines], line_fields)
  wrong <- which(lengths(fields) != count + 1L)
  if (length(wrong) > 0L) {
    line <- individual_lines[wrong[1]]
    stop_argument(sprintf(paste0(
      "%s holds %d field%s: an individual's line holds its population and one genotype for ",
      "each of the %d loci"), at(line), lengths(fields)[wrong[1]],
      if (lengths(fields)[wrong[1]] == 1L) "" else "s", count), call)
  }
  cells <- matrix(unlist(fields, use.names = FALSE), ncol = count + 1L, byrow = TRUE)
  population <- fstat_whole_numbers(cells[, 1])
  if (anyNA(population) || any(population < 1)) {
    line <- individual_lines[which(is.na(population) | population < 1)[1]]
    stop_argument(sprintf(paste0(
      "%s: the population \"%s\" is not a whole number of at least 1"), at(line),
      cells[which(individual_lines == line), 1]), call)
  }
  values <- fstat_whole_numbers(cells[, -1, drop = FALSE])
  dim(values) <- c(length(individual_lines), count)
  bad <- which(is.na(values) | values >= 10^(2L * digits))
  if (length(bad) > 0L) {
    cell <- arrayInd(bad[1], dim(values))
    stop_argument(sprintf(paste0(
      "line %d, field %d (locus %s) of %s: \"%s\" is not a genotype of two alleles of %d ",
      "digit%s"), individual_lines[cell[1]], cell[2] + 1L, loci[cell[2]], file,
      cells[cell[1], cell[2] + 1L], digits, if (digits == 1L) "" else "s"), call)
  }
  allele <- c(values %/% 10^digits, values %% 10^digits)
  row <- rep(rep(seq_along(individual_lines), count), 2L)
  column <- rep(rep(seq_len(count), each = length(individual_lines)), 2L)
  typed <- which(allele != 0)
  labels <- as.character(sort(unique(population)))
  genotype_table(factor(as.character(population[row[typed]]), levels = labels),
                 rep(NA_character_, length(typed)),
                 factor(loci[column[typed]], levels = loci), allele[typed], row[typed],
                 sprintf("the FSTAT file %s", file), call)
}

fstat_whole_numbers <- function(fields) {
  ifelse(grepl("^[0-9]+$", fields), suppressWarnings(as.numeric(fields)), NA_real_)
}
