# Genetix files (.gtx), read here rather than with adegenet::read.genetix(),
# which takes the 0 of a half-typed genotype ("000014") for an allele "000".
#
# The number of loci, then the number of populations, each on its own line
# (and perhaps followed there by a note);
# for each locus a line with its name and a line with its number of alleles
# and their codes; for each population a line with its name, a line with its
# number of individuals, then one line per individual: the name in the first
# 10 characters, then one genotype per locus, two alleles of 3 digits
# (012014), 000 for a gene copy not typed.

genotypes_from_genetix <- function(file, text, call) {
  raw <- suppressWarnings(genotype_file_lines(file, call))
  # every line has its place, so a blank one is read where it stands (and
  # named if it is wrong); only blank lines at the end are left out
  filled <- which(text != "")
  lines <- seq_len(if (length(filled) > 0L) max(filled) else 0L)
  at <- function(line) sprintf("line %d of %s", line, file)
  position <- 0L
  # declared: the line whose count the missing line completes
  next_line <- function(what, declared = NULL) {
    position <<- position + 1L
    if (position > length(lines)) {
      stop_argument(sprintf("the Genetix file %s ends where %s should follow%s", file, what,
                            if (is.null(declared)) "" else sprintf(" (%s)", declared)), call)
    }
    lines[position]
  }
  # Genetix itself writes a note after the counts of the first two lines
  # ("9 E:\\cats\\nancy.gtx", "18  nombre de pop"), as adegenet's
  # nancycats.gtx keeps them; only the number is read there.
  count_at <- function(what, declared = NULL, noted = FALSE) {
    line <- next_line(what, declared)
    pattern <- if (noted) "^[0-9]+([[:space:]].*)?$" else "^[0-9]+$"
    number <- sub("[[:space:]].*$", "", text[line])
    value <- suppressWarnings(as.integer(number))
    if (!grepl(pattern, text[line]) || is.na(value) || value < 1L) {
      stop_argument(sprintf("%s: \"%s\" should be %s, a whole number of at least 1",
                            at(line), text[line], what), call)
    }
    value
  }
  count <- count_at("the number of loci", noted = TRUE)
  populations <- count_at("the number of populations", noted = TRUE)
  loci_declared <- sprintf("line 1 declares %d loc%s", count, if (count == 1L) "us" else "i")
  loci <- character(count)
  name_lines <- integer(count)
  for (l in seq_len(count)) {
    name_lines[l] <- next_line(sprintf("the name of locus %d", l), loci_declared)
    loci[l] <- text[name_lines[l]]
    next_line(sprintf("the alleles of locus %s", loci[l]), loci_declared)
  }
  repeated <- which(duplicated(loci))
  if (length(repeated) > 0L) {
    twice <- name_lines[loci == loci[repeated[1]]][1:2]
    stop_argument(sprintf("%s of %s: locus %s is named twice", line_words(twice), file,
                          loci[repeated[1]]), call)
  }

  labels <- character(populations)
  label_lines <- integer(populations)
  individual_lines <- list()
  populations_declared <- sprintf("line 2 declares %d population%s", populations,
                                  if (populations == 1L) "" else "s")
  for (p in seq_len(populations)) {
    label_lines[p] <- next_line(sprintf("the name of population %d", p), populations_declared)
    labels[p] <- text[label_lines[p]]
    size <- count_at(sprintf("the number of individuals of population %s", labels[p]),
                     populations_declared)
    size_declared <- sprintf("line %d declares %d individual%s", lines[position], size,
                             if (size == 1L) "" else "s")
    individual_lines[[p]] <- vapply(seq_len(size), function(i) {
      next_line(sprintf("individual %d of population %s", i, labels[p]), size_declared)
    }, integer(1))
  }
  if (position < length(lines)) {
    line <- lines[position + 1L]
    stop_argument(sprintf(paste0(
      "%s: \"%s\" follows the last individual of the %d populations that line %d declares"),
      at(line), text[line], populations, lines[2]), call)
  }
  if (anyDuplicated(labels)) {
    twice <- label_lines[labels == labels[anyDuplicated(labels)]][1:2]
    stop_argument(sprintf(paste0(
      "%s of %s: population %s is named twice; give each population of the file its own ",
      "name"), line_words(twice), file, labels[anyDuplicated(labels)]), call)
  }
  population <- rep(seq_len(populations), lengths(individual_lines))
  individual_lines <- unlist(individual_lines)
  split_lines <- lapply(raw[individual_lines], genetix_individual, count)
  wrong <- which(vapply(split_lines, is.null, logical(1)))
  if (length(wrong) > 0L) {
    line <- individual_lines[wrong[1]]
    stop_argument(sprintf(paste0(
      "%s cannot be read: an individual's line holds its name (the first 10 characters) ",
      "and one genotype for each of the %d loci"), at(line), count), call)
  }
  individuals <- vapply(split_lines, `[[`, "", "name")
  cells <- matrix(unlist(lapply(split_lines, `[[`, "genotypes"), use.names = FALSE),
                  ncol = count, byrow = TRUE)
  field_at <- function(row, column) {
    sprintf("line %d, field %d (locus %s) of %s", individual_lines[row], column, loci[column],
            file)
  }
  alleles <- unpack_genotype_cells(cells, 3L, field_at, call)
  genotype_table(factor(labels[population[alleles$row]], levels = labels),
                 individuals[alleles$row], factor(loci[alleles$column], levels = loci),
                 alleles$allele, alleles$row, sprintf("the Genetix file %s", file), call)
}

# The name in the first 10 characters, or, where that does not leave one
# field per locus, the first word.
genetix_individual <- function(line, count) {
  rest <- line_fields(substring(line, 11L))
  if (nchar(line) > 10L && length(rest) == count) {
    return(list(name = trimws(substr(line, 1L, 10L)), genotypes = rest))
  }
  fields <- line_fields(line)
  if (length(fields) == count + 1L) {
    return(list(name = fields[1], genotypes = fields[-1]))
  }
  NULL
}
