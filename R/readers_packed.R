# Genotypes written as one field of digits, the alleles packed with the same
# number of digits each (Genepop, FSTAT, Genetix): 0812 or 008012 for the
# diploid genotype 8/12, 08 or 008 for the haploid allele 8, an allele 0 for
# a gene copy not typed.

# cells: a character matrix, individuals by loci; field_at(row, column) names
# a cell in errors. Returns the typed gene copies: the row and column of each
# and its allele.
unpack_genotype_cells <- function(cells, digits, field_at, call) {
  refuse <- function(index, problem) {
    cell <- arrayInd(index, dim(cells))
    stop_argument(sprintf("%s: \"%s\" %s", field_at(cell[1], cell[2]), cells[index], problem),
                  call)
  }
  not_digits <- which(!grepl("^[0-9]+$", cells))
  if (length(not_digits) > 0L) {
    refuse(not_digits[1], "is not a genotype, which is written in digits only")
  }
  width <- nchar(cells)
  unreadable <- which(!(width %in% c(digits, 2L * digits)))
  if (length(unreadable) > 0L) {
    index <- unreadable[1]
    refuse(index, if (width[index] == 3L * digits) {
      sprintf("holds three alleles of %d digits; a genotype holds one (haploid) or two (diploid)",
              digits)
    } else {
      sprintf(paste0("has %d digits, but the alleles of this file have %d digits, so a ",
                     "genotype has %d (haploid) or %d (diploid)"),
              width[index], digits, digits, 2L * digits)
    })
  }
  first <- as.integer(substr(cells, 1L, digits))
  second <- ifelse(width == 2L * digits,
                   as.integer(substr(cells, digits + 1L, 2L * digits)), NA_integer_)
  allele <- c(first, second)
  row <- rep(rep(seq_len(nrow(cells)), ncol(cells)), 2L)
  column <- rep(rep(seq_len(ncol(cells)), each = nrow(cells)), 2L)
  typed <- which(!is.na(allele) & allele != 0L)
  list(row = row[typed], column = column[typed], allele = allele[typed])
}
