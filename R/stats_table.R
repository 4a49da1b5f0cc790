# Reading the statistics table "sim_stats.out": a header of the nine names,
# then one line of nine numbers per data set, written by C's "%10.6f", so
# NaN and infinities arrive as "nan", "-nan", "inf" and "-inf".

stats_names <- c("tot_nb_all", "avg_nb_all", "tot_het", "avg_het", "F_ST",
                 "tot_var_sze", "avg_var_sze", "tot_Shannon", "avg_Shannon")

read_stats_table <- function(file) {
  call <- sys.call()
  check_given(missing_arguments("file"), call)
  if (!is.character(file) || length(file) != 1L || is.na(file) || !file.exists(file) ||
      dir.exists(file)) {
    stop_argument("'file' must be the path of an existing file", call)
  }
  lines <- readLines(file, warn = FALSE)
  if (length(lines) == 0L || !identical(split_fields(lines[1])[[1]], stats_names)) {
    stop_argument(sprintf(
      "'file' (%s) does not start with the header of a statistics table", file
    ), call)
  }
  parse_stats_lines(lines[-1], file, first_line = 2L, call = call)
}

split_fields <- function(lines) {
  strsplit(trimws(lines), "[ \t]+")
}

# C's own spellings of the values that are not finite; anything else is read
# as a decimal number.
parse_c_numbers <- function(fields) {
  spelling <- tolower(fields)
  values <- suppressWarnings(as.numeric(fields))
  values[spelling %in% c("nan", "-nan")] <- NaN
  values[spelling %in% c("inf", "infinity")] <- Inf
  values[spelling %in% c("-inf", "-infinity")] <- -Inf
  values
}

# Lines of the table without its header, into a data frame of the nine
# statistics. first_line numbers the lines in messages as they stand in the
# file.
parse_stats_lines <- function(lines, source, first_line, call) {
  fields <- split_fields(lines)
  counts <- lengths(fields)
  wrong <- which(counts != length(stats_names))
  if (length(wrong) > 0L) {
    stop_tarnwick(sprintf(
      "line %d of %s holds %d fields instead of %d",
      wrong[1] + first_line - 1L, source, counts[wrong[1]], length(stats_names)
    ), call)
  }
  values <- parse_c_numbers(unlist(fields, use.names = FALSE))
  unreadable <- which(is.na(values) & !is.nan(values))
  if (length(unreadable) > 0L) {
    line <- (unreadable[1] - 1L) %/% length(stats_names) + first_line
    stop_tarnwick(sprintf(
      "line %d of %s holds a value that is not a number: \"%s\"",
      line, source, unlist(fields)[unreadable[1]]
    ), call)
  }
  table <- matrix(values, ncol = length(stats_names), byrow = TRUE,
                  dimnames = list(NULL, stats_names))
  as.data.frame(table)
}
