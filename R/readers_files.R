# Files of genotypes: the format taken from the file name's extension, else
# from the first lines, since FSTAT and Genetix files open with numbers and
# Genepop files with a title.

genotypes_from_file <- function(file, name, call) {
  if (!file.exists(file) || dir.exists(file)) {
    stop_argument(sprintf(paste0(
      "'%s' must name an existing file of genotypes (Genepop, FSTAT, STRUCTURE or Genetix); ",
      "there is no file %s"), name, file), call)
  }
  text <- trimws(genotype_file_lines(file, call))
  reader <- switch(file_format(file, text),
                   fstat = genotypes_from_fstat, structure = genotypes_from_structure,
                   genetix = genotypes_from_genetix, genotypes_from_genepop)
  reader(file, text, call)
}

# The lines of a file as written, without the byte-order mark that Windows
# editors put before UTF-8 text: R drops it only in a UTF-8 locale, and kept
# it would spoil the first number of an FSTAT or Genetix file or the first
# marker name of a STRUCTURE file.
#
# In a UTF-8 locale, lines that are not UTF-8 (names with accents saved by
# older Windows programs) would stop R's text functions with "invalid
# multibyte string"; they are read as Windows-1252, a superset of Latin-1,
# and the file and lines are named in a warning.
genotype_file_lines <- function(file, call) {
  lines <- readLines(file, warn = FALSE)
  if (length(lines) > 0L) {
    lines[1] <- sub("^\xef\xbb\xbf", "", lines[1], useBytes = TRUE)
  }
  if (isTRUE(l10n_info()[["UTF-8"]])) {
    foreign <- which(!validUTF8(lines))
    if (length(foreign) > 0L) {
      converted <- iconv(lines[foreign], "CP1252", "UTF-8")
      unknown <- is.na(converted)
      converted[unknown] <- iconv(lines[foreign][unknown], "latin1", "UTF-8")
      lines[foreign] <- converted
      warn_tarnwick(sprintf(paste0(
        "%s of %s %s not UTF-8 and %s read as Windows-1252 (Latin-1) text; save the file as ",
        "UTF-8 if its names read wrongly"), listed_lines(foreign), file,
        if (length(foreign) == 1L) "is" else "are",
        if (length(foreign) == 1L) "was" else "were"), call)
    }
  }
  lines
}

file_format <- function(file, text) {
  extension <- tolower(regmatches(basename(file), regexpr("[^.]*$", basename(file))))
  if (extension %in% c("dat", "fstat")) return("fstat")
  if (extension %in% c("str", "stru", "structure")) return("structure")
  if (extension == "gtx") return("genetix")
  if (extension %in% c("gen", "genepop")) return("genepop")
  first <- text[text != ""][1:2]
  whole_numbers <- function(line) {
    !is.na(line) && grepl("^[0-9]+([[:space:]]+[0-9]+)*$", line)
  }
  if (whole_numbers(first[1]) && length(line_fields(first[1])) == 4L) return("fstat")
  if (whole_numbers(first[1]) && whole_numbers(first[2]) &&
      length(line_fields(first[1])) == 1L && length(line_fields(first[2])) == 1L) {
    return("genetix")
  }
  "genepop"
}

line_fields <- function(line) {
  fields <- strsplit(trimws(line), "[[:space:]]+")[[1]]
  fields[fields != ""]
}

# "line 4", "lines 2, 5 and 9", "lines 2, 5, 9, 11 and 3 more": lines
# that need not follow one another.
listed_lines <- function(lines) {
  if (length(lines) == 1L) return(sprintf("line %d", lines))
  if (length(lines) > 5L) {
    return(sprintf("lines %s and %d more", paste(lines[1:4], collapse = ", "),
                   length(lines) - 4L))
  }
  sprintf("lines %s and %d", paste(lines[-length(lines)], collapse = ", "),
          lines[length(lines)])
}

# "line 4", "lines 2 and 5", "lines 2 to 7": where in a file a fault lies.
line_words <- function(lines) {
  lines <- unique(lines)
  if (length(lines) == 1L) return(sprintf("line %d", lines))
  if (length(lines) == 2L) return(sprintf("lines %d and %d", lines[1], lines[2]))
  sprintf("lines %d to %d", min(lines), max(lines))
}
