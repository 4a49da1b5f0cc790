# Genepop files, read here rather than with adegenet::read.genepop(), which
# refuses files not named *.gen, refuses haploid genotypes, reads 3-digit
# codings only when told to, takes the 0 of a half-missing genotype ("0014")
# as an allele "00", and names no line in its errors.
#
# A file is a title line, the locus names (one per line, or several on a line
# separated by commas), then populations, each opened by a POP line and
# holding one line per individual: a name, a comma, one genotype per locus.

genotypes_from_genepop <- function(file, text, call) {
  if (length(text) == 0L || all(text == "")) {
    stop_argument(sprintf(paste0(
      "the Genepop file %s is empty: it must hold a title line, the locus names and ",
      "populations each opened by a POP line"), file), call)
  }
  at <- function(lines) sprintf("%s of %s", line_words(lines), file)
  is_individual <- genepop_individual_lines(text)
  is_pop <- genepop_pop_lines(text, is_individual)
  first_pop <- genepop_first_pop(text, is_pop, is_individual, at, file, call)
  loci <- genepop_locus_names(text, first_pop, at, call)

  body <- seq.int(first_pop, length(text))
  body <- body[text[body] != ""]
  population <- cumsum(is_pop[body])[!is_pop[body]]
  lines <- body[!is_pop[body]]
  if (length(lines) == 0L) {
    stop_argument(sprintf(paste0(
      "the Genepop file %s holds no individual: each population opened by a POP line ",
      "lists its individuals, one per line (a name, a comma, one genotype per locus)"),
      file), call)
  }
  unread <- lines[!grepl(",", text[lines], fixed = TRUE)]
  if (length(unread) > 0L) {
    stop_argument(sprintf(paste0(
      "%s cannot be read: \"%s\" is neither a POP line nor an individual ",
      "(a name, a comma, then one genotype per locus)"), at(unread[1]), text[unread[1]]), call)
  }
  comma <- regexpr(",", text[lines], fixed = TRUE)
  individuals <- trimws(substr(text[lines], 1L, comma - 1L))
  fields <- strsplit(trimws(substring(text[lines], comma + 1L)), "[[:space:]]+")
  fields <- lapply(fields, function(f) f[f != ""])
  genepop_check_counts(lengths(fields), lines, loci, at, call)

  cells <- matrix(unlist(fields, use.names = FALSE), ncol = length(loci$names), byrow = TRUE)
  field_at <- function(row, column) {
    sprintf("line %d, field %d (locus %s) of %s", lines[row], column, loci$names[column], file)
  }
  alleles <- unpack_genotype_cells(cells, genepop_digits(cells), field_at, call)
  labels <- genepop_deme_labels(individuals, population, sum(is_pop))
  genotype_table(factor(labels[population[alleles$row]], levels = labels),
                 individuals[alleles$row],
                 factor(loci$names[alleles$column], levels = loci$names), alleles$allele,
                 alleles$row, sprintf("the Genepop file %s", file), call)
}

# An individual: a name, a comma, then genotypes written in digits.
genepop_individual_lines <- function(text) {
  grepl("^[^,]*,[[:space:]]*[0-9]+([[:space:]]+[0-9]+)*$", text)
}

genepop_field_counts <- function(text) {
  genotypes <- trimws(sub("^[^,]*,", "", text))
  lengths(strsplit(genotypes, "[[:space:]]+")) * (genotypes != "")
}

# As Genepop reads them: a line that starts with "pop", in any case and with
# any text after it, unless it is an individual. The title is never one.
genepop_pop_lines <- function(text, is_individual) {
  is_pop <- startsWith(tolower(text), "pop") & !is_individual
  is_pop[1] <- FALSE
  is_pop
}

# Individuals before the first POP line mean that the line before them is a
# misspelt or missing POP: that line is named, not a later symptom.
genepop_first_pop <- function(text, is_pop, is_individual, at, file, call) {
  first_pop <- which(is_pop)[1]
  end <- if (is.na(first_pop)) length(text) else first_pop - 1L
  header <- if (end >= 2L) seq.int(2L, end) else integer(0)
  header <- header[text[header] != ""]
  # A line "L1, 7" may be two locus names: a line of the header is taken for
  # an individual only if it has as many genotypes as the individuals after
  # the first POP line mostly have.
  if (!is.na(first_pop) && first_pop < length(text)) {
    later <- seq.int(first_pop + 1L, length(text))
    counts <- genepop_field_counts(text[later[is_individual[later]]])
    if (length(counts) > 0L) {
      usual <- as.integer(names(which.max(table(counts))))
      is_individual <- is_individual & genepop_field_counts(text) == usual
    }
  }
  if (length(header) > 0L && is_individual[header[length(header)]]) {
    # the run of individuals that reaches the first POP line (or the end)
    run <- rev(cumprod(rev(is_individual[header])) == 1)
    start <- header[which(run)[1]]
    before <- header[header < start]
    if (length(before) == 0L) {
      stop_argument(sprintf(paste0(
        "%s: the individual \"%s\" comes before any locus name; the locus names follow the ",
        "title line, and a line POP opens each population"), at(start), text[start]), call)
    }
    line <- before[length(before)]
    stop_argument(sprintf(paste0(
      "%s: \"%s\" is neither a locus name nor a POP line, since individuals follow it ",
      "(line %d): the first population must be opened by a line POP"),
      at(line), text[line], start), call)
  }
  if (is.na(first_pop)) {
    # a file of another format, taken for Genepop since its name did not say
    first <- text[text != ""][1:2]
    counted <- !anyNA(first) && all(grepl("^[0-9]+([[:space:]]|$)", first))
    stop_argument(sprintf(paste0(
      "the Genepop file %s holds no POP line: after the title and the locus names, ",
      "each population starts with a line POP%s"), file,
      if (counted) paste0("; its first lines begin with numbers, as in FSTAT and Genetix ",
                          "files, which are known as such by the extension .dat or .gtx")
      else ""), call)
  }
  first_pop
}

# Locus names: one per line, or several on a line separated by commas.
genepop_locus_names <- function(text, first_pop, at, call) {
  lines <- seq_len(first_pop - 1L)[-1]
  by_line <- lapply(strsplit(text[lines], ","), function(n) trimws(n[trimws(n) != ""]))
  names <- unlist(by_line, use.names = FALSE)
  if (length(names) == 0L) {
    stop_argument(sprintf(
      "%s: POP comes before any locus name; the locus names follow the title line",
      at(first_pop)), call)
  }
  line_of_name <- lines[rep(seq_along(by_line), lengths(by_line))]
  repeated <- which(duplicated(names))
  if (length(repeated) > 0L) {
    twice <- line_of_name[names == names[repeated[1]]][1:2]
    stop_argument(sprintf("%s: locus %s is named twice", at(twice), names[repeated[1]]), call)
  }
  list(names = names, lines = unique(line_of_name))
}

# When every individual holds the same number of genotypes and that is not
# the number of loci, the locus names are at fault, not the individuals.
genepop_check_counts <- function(counts, lines, loci, at, call) {
  wrong <- which(counts != length(loci$names))
  if (length(wrong) == 0L) return(invisible(NULL))
  if (length(counts) > 1L && all(counts == counts[1])) {
    one <- length(loci$lines) == 1L
    stop_argument(sprintf(
      "%s name%s %d loc%s (%s), but every individual holds %d genotype%s",
      at(loci$lines), if (one) "s" else "", length(loci$names),
      if (length(loci$names) == 1L) "us" else "i", paste(loci$names, collapse = ", "),
      counts[1], if (counts[1] == 1L) "" else "s"), call)
  }
  stop_argument(sprintf("%s holds %d genotype%s for %d loci", at(lines[wrong[1]]),
                        counts[wrong[1]], if (counts[wrong[1]] == 1L) "" else "s",
                        length(loci$names)), call)
}

# Alleles have 2 or 3 digits throughout a file: the coding that reads more
# genotypes is the file's.
genepop_digits <- function(cells) {
  width <- nchar(cells)
  if (sum(width %in% c(3L, 6L)) > sum(width %in% c(2L, 4L))) 3L else 2L
}

# Genepop names a population after its last individual. Where those names do
# not tell the populations apart (a population without individuals, names
# missing or repeated), the populations are numbered 1, 2, ... in file order.
genepop_deme_labels <- function(individuals, population, count) {
  last <- individuals[!duplicated(population, fromLast = TRUE)]
  if (length(last) != count || anyDuplicated(last) || any(last == "")) {
    return(as.character(seq_len(count)))
  }
  last
}
