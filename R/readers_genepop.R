# Genepop files, read here rather than with adegenet::read.genepop(), which
# refuses files not named *.gen, refuses haploid genotypes, reads 3-digit
# codings only when told to, takes the 0 of a half-missing genotype ("0014")
# as an allele "00", and names no line in its errors.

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
  typed <- which(!is.na(allele))
  row <- row[typed]
  demes <- factor(as.character(population[row]), levels = as.character(seq_len(sum(is_pop))))
  genotype_table(demes, individuals[row], factor(loci[column[typed]], levels = loci),
                 allele[typed], row, sprintf("the Genepop file %s", file), call)
}
