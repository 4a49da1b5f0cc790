# Reading observed genotypes from the formats population geneticists keep
# them in. Each format has its reader (readers_*.R), and every reader returns
# the long table of readers_table.R, so that the same data give the same
# design and the same statistics whatever the format. Here: the choice of
# reader, the demes kept, and the alleles in repeats (readers_units.R).

island_genotypes <- function(x, repeat_size = NULL, demes = NULL, ploidy = 2L, pop = NULL,
                             loci = NULL) {
  call <- sys.call()
  check_given(missing_arguments("x"), call)
  read_genotypes(x, "x", repeat_size, demes, ploidy, call, pop = pop, loci = loci)
}

# The reading shared by island_genotypes(), island_stats() and
# island_design(): the long table, the demes chosen, alleles in repeats.
read_genotypes <- function(x, name, repeat_size, demes, ploidy, call, units = TRUE,
                           pop = NULL, loci = NULL) {
  valid <- is.numeric(ploidy) && length(ploidy) >= 1L && !anyNA(ploidy) &&
    all(ploidy %in% 1:2)
  if (!valid) {
    stop_argument("'ploidy' must be 1 or 2 (for a hierfstat data frame, one per locus)", call)
  }
  genotypes <- genotypes_from_input(x, name, ploidy, pop, loci, call)
  genotypes <- select_demes(genotypes, demes, call)
  if (units) genotypes <- genotypes_in_repeats(genotypes, repeat_size, call)
  genotypes
}

genotypes_from_input <- function(x, name, ploidy, pop, loci, call) {
  hierfstat <- is.data.frame(x) && !any(long_columns %in% names(x))
  if (!hierfstat) {
    if (!is.null(pop) || !is.null(loci)) {
      stop_argument(sprintf(paste0(
        "'pop' and 'loci' choose the columns of a hierfstat data frame; '%s' is not one"),
        name), call)
    }
    if (length(ploidy) > 1L) {
      stop_argument(sprintf(paste0(
        "'ploidy' may give one value per locus only for a hierfstat data frame; the other ",
        "formats carry their ploidy")), call)
    }
  }
  if (inherits(x, "genind")) {
    return(genotypes_from_genind(x, name, call))
  }
  if (is.character(x) && length(x) == 1L && !is.na(x)) {
    return(genotypes_from_file(x, name, call))
  }
  if (hierfstat) {
    return(genotypes_from_hierfstat(x, name, ploidy, pop, loci, call))
  }
  if (is.data.frame(x)) {
    return(genotypes_from_long(x, name, call))
  }
  stop_argument(sprintf(paste0(
    "'%s' must be a genind object, the path of a file of genotypes (Genepop, FSTAT, ",
    "STRUCTURE or Genetix), a data frame with columns deme, locus and allele, or a ",
    "hierfstat data frame (population first, then one column per locus)"
  ), name), call)
}

# A setting given once for all loci or once per locus, in the order of the
# loci or named by them; NULL when it is neither.
values_per_locus <- function(value, loci) {
  if (length(value) == 1L) return(rep(value, length(loci)))
  if (length(value) != length(loci)) return(NULL)
  if (is.null(names(value))) return(unname(value))
  if (!setequal(names(value), loci) || anyDuplicated(names(value))) return(NULL)
  unname(value[loci])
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
  demes <- if (is.factor(demes)) as.character(demes) else number_labels(demes)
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
