# Observed genotypes in every format: the same data give the same design and
# the same statistics; fragment lengths become repeat counts; what cannot be
# read is named by line and field.

genotype_fixture <- function(name) test_path("fixtures", "genotypes", name)

# hierfstat's data sets are the realistic frames; CI installs hierfstat
skip_without_hierfstat <- function() {
  if (!requireNamespace("hierfstat", quietly = TRUE)) {
    skip("hierfstat is not installed (bash scripts/install-deps.sh test installs it)")
  }
}

# The colonies of the Genepop fixtures, written once more as a table of
# genotypes ("12/14"; NA where not typed), from which the other formats are
# built. Colony c3 is not typed at Loc1: a gap in the design. The colonies
# are named as Genepop names a population, after its last individual.
colonies <- data.frame(
  population = rep(c("a4", "b3", "c3"), c(4, 3, 3)),
  individual = c("a1", "a2", "a3", "a4", "b1", "b2", "b3", "c1", "c2", "c3"),
  Loc1 = c("12/14", "12/12", "15/14", NA, "13/14", "14/14", "12/15", NA, NA, NA),
  Loc2 = c("8/8", "8/10", "9/10", "10/10", "8/9", NA, "9/9", "10/11", "11/11", "10/10"),
  Loc3 = c("20/21", NA, "21/21", "20/23", "22/22", "21/22", "22/23", "20/20", "24/21", "20/22"),
  stringsAsFactors = FALSE
)
colonies_haploid <- data.frame(
  population = rep(c("a3", "b2", "c2"), c(3, 2, 2)),
  individual = c("a1", "a2", "a3", "b1", "b2", "c1", "c2"),
  Loc1 = c("12", "14", "15", "13", NA, "15", NA),
  Loc2 = c("8", NA, "9", "9", "10", "10", "11"),
  Loc3 = c("20", "21", "21", "22", "23", "20", "24"),
  stringsAsFactors = FALSE
)
colony_loci <- c("Loc1", "Loc2", "Loc3")

colonies_as_long <- function(table) {
  rows <- list()
  for (locus in colony_loci) {
    for (i in seq_len(nrow(table))) {
      genotype <- table[[locus]][i]
      if (is.na(genotype)) next
      # the copies of a genotype in increasing order, as every reader gives them
      alleles <- sort(as.integer(strsplit(genotype, "/", fixed = TRUE)[[1]]))
      rows[[length(rows) + 1L]] <- data.frame(deme = table$population[i],
                                              individual = table$individual[i],
                                              locus = locus, allele = alleles)
    }
  }
  do.call(rbind, rows)
}

colonies_as_hierfstat <- function(table) {
  packed <- lapply(table[colony_loci], function(genotypes) {
    vapply(strsplit(genotypes, "/", fixed = TRUE), function(a) {
      if (anyNA(a)) NA_real_ else sum(as.numeric(a) * 100^(rev(seq_along(a)) - 1))
    }, numeric(1))
  })
  # the individuals are the row names
  cbind(data.frame(pop = factor(table$population), row.names = table$individual),
        as.data.frame(packed))
}

colonies_as_genind <- function(table, ploidy) {
  adegenet::df2genind(table[colony_loci], sep = if (ploidy == 2L) "/" else NULL,
                      ploidy = ploidy, pop = factor(table$population),
                      ind.names = table$individual)
}

# Statistics of data with a deme untyped at a locus warn about the gap; the
# tests here are about the readers, so that warning alone is set aside.
without_gap_warnings <- function(expr) {
  withCallingHandlers(expr, warning = function(w) {
    if (grepl("has no gene copies in deme", conditionMessage(w), fixed = TRUE)) {
      invokeRestart("muffleWarning")
    }
  })
}

test_that("every format of the same data gives the same design and the same statistics", {
  skip_if_not_installed("adegenet")
  diploid <- matrix(c(6L, 6L, 0L, 8L, 4L, 6L, 6L, 6L, 6L), nrow = 3,
                    dimnames = list(c("a4", "b3", "c3"), colony_loci))
  haploid <- matrix(c(3L, 1L, 1L, 2L, 2L, 2L, 3L, 2L, 2L), nrow = 3,
                    dimnames = list(c("a3", "b2", "c2"), colony_loci))
  # Each format names the demes its way: genind objects, hierfstat factors and
  # long tables by their labels, Genepop after the last individual, Genetix by
  # the population lines; FSTAT and STRUCTURE number them. FSTAT individuals
  # have no names.
  named <- function(x) list(x = x, demes = NULL, individuals = TRUE)
  numbered <- function(x, individuals = TRUE) {
    list(x = x, demes = c("1", "2", "3"), individuals = individuals)
  }
  cases <- list(
    list(formats = list(
      "Genepop, 3 digits" = named(genotype_fixture("diploid-3digit.gen")),
      "Genepop, 2 digits" = named(genotype_fixture("diploid-2digit.gen")),
      genind = named(colonies_as_genind(colonies, 2L)),
      hierfstat = named(colonies_as_hierfstat(colonies)),
      long = named(colonies_as_long(colonies)),
      FSTAT = numbered(genotype_fixture("diploid-2digit.dat"), individuals = FALSE),
      "STRUCTURE, two lines per individual" = numbered(genotype_fixture("diploid-two-lines.str")),
      "STRUCTURE, one line per individual" = numbered(genotype_fixture("diploid-one-line.str")),
      Genetix = named(genotype_fixture("diploid.gtx"))
    ), ploidy = 2L, design = diploid),
    list(formats = list(
      "Genepop, 3 digits" = named(genotype_fixture("haploid-3digit.gen")),
      "Genepop, 2 digits" = named(genotype_fixture("haploid-2digit.gen")),
      genind = named(colonies_as_genind(colonies_haploid, 1L)),
      hierfstat = named(colonies_as_hierfstat(colonies_haploid)),
      long = named(colonies_as_long(colonies_haploid)),
      STRUCTURE = numbered(genotype_fixture("haploid.str"))
    ), ploidy = 1L, design = haploid)
  )
  for (case in cases) {
    long <- case$formats$long$x
    expected <- without_gap_warnings(island_stats(long))
    per_locus <- without_gap_warnings(island_stats(long, by_locus = TRUE))
    for (format in names(case$formats)) {
      label <- sprintf("%s (ploidy %d)", format, case$ploidy)
      x <- case$formats[[format]]$x
      demes <- case$formats[[format]]$demes
      if (is.null(demes)) demes <- rownames(case$design)
      design <- island_design(x, ploidy = case$ploidy)
      expect_s3_class(design, "island_design")
      expect_identical(design$sample_size, `rownames<-`(case$design, demes), label = label)
      expect_identical(design$demes, demes, label = label)
      expect_identical(design$loci, colony_loci, label = label)
      expect_identical(without_gap_warnings(island_stats(x, ploidy = case$ploidy)),
                       expected, label = label)
      expect_identical(without_gap_warnings(island_stats(x, by_locus = TRUE,
                                                         ploidy = case$ploidy)),
                       per_locus, label = label)
      genotypes <- island_genotypes(long)
      levels(genotypes$deme) <- demes
      if (!case$formats[[format]]$individuals) genotypes$individual <- NA_character_
      expect_identical(island_genotypes(x, ploidy = case$ploidy), genotypes, label = label)
    }
  }
})

test_that("diploid Genepop files read alike here and by adegenet's read.genepop", {
  skip_if_not_installed("adegenet")
  for (digits in 2:3) {
    file <- genotype_fixture(sprintf("diploid-%ddigit.gen", digits))
    genind <- adegenet::read.genepop(file, ncode = digits, quiet = TRUE)
    # adegenet too names a population after its last individual
    expect_identical(island_design(genind), island_design(file))
    expect_identical(without_gap_warnings(island_stats(genind)),
                     without_gap_warnings(island_stats(file)))
  }
})

test_that("a half-typed genotype counts its one typed gene copy, and 0 is never an allele", {
  file <- tempfile(fileext = ".txt")
  writeLines(c("one copy typed", "L1, L2", "POP", "a1 , 0014 1212", "a2 , 1200 0000",
               "POP", "b1 , 1313 1400", "POP", "c1 , 0000 0000"), file)
  expect_warning(genotypes <- island_genotypes(file), sprintf(
    "population c1 of the Genepop file %s has no typed gene copy and is left out", file),
    fixed = TRUE)
  expect_identical(genotypes$allele, c(14L, 12L, 13L, 13L, 12L, 12L, 14L))
  expect_identical(suppressWarnings(island_design(file))$sample_size,
                   matrix(c(2L, 2L, 2L, 1L), nrow = 2, dimnames = list(c("a2", "b1"), c("L1", "L2"))))
})

test_that("a POP line is read as Genepop reads it, in any case and with any text after it", {
  expected <- island_genotypes(genotype_fixture("diploid-2digit.gen"))
  lines <- readLines(genotype_fixture("diploid-2digit.gen"))
  file <- tempfile(fileext = ".txt")
  on.exit(unlink(file))
  for (first in c("Population", "Pop:", "Popx", "Pop,", "pop 1 of 3", "POP\t# colony a")) {
    writeLines(replace(lines, 3L, first), file)
    expect_identical(island_genotypes(file), expected, label = first)
  }
  # an individual whose name starts with "pop" is still an individual
  writeLines(replace(lines, 4L, "pop1 , 1214 0808 2021"), file)
  expect_identical(island_genotypes(file)$individual,
                   replace(expected$individual, expected$individual == "a1", "pop1"))
})

test_that("every single-character edit of a Genepop file that makes it unreadable is named at the edited line", {
  # the first "line N", "lines N and M" or "lines N to M" of a message
  named_lines <- function(message) {
    found <- regmatches(message, regexec("lines? ([0-9]+)(?: (and|to) ([0-9]+))?", message,
                                         perl = TRUE))[[1]]
    if (length(found) == 0L) return(integer(0))
    ends <- as.integer(found[c(2L, 4L)])
    if (is.na(ends[2])) ends[1] else if (found[3] == "to") seq(ends[1], ends[2]) else ends
  }
  file <- tempfile(fileext = ".txt")
  on.exit(unlink(file))
  edits <- c(",", "9", "x", " ")
  for (fixture in c("diploid-2digit.gen", "haploid-3digit.gen", "diploid-3digit.gen")) {
    lines <- readLines(genotype_fixture(fixture))
    refused <- 0L
    misplaced <- character(0)
    for (line in seq_along(lines)) {
      text <- lines[line]
      at <- seq_len(nchar(text))
      mutants <- c(
        vapply(at, function(i) paste0(substr(text, 1L, i - 1L), substring(text, i + 1L)), ""),
        unlist(lapply(edits, function(e) vapply(at, function(i) {
          paste0(substr(text, 1L, i - 1L), e, substring(text, i + 1L))
        }, ""))),
        unlist(lapply(edits, function(e) vapply(c(0L, at), function(i) {
          paste0(substr(text, 1L, i), e, substring(text, i + 1L))
        }, ""))))
      for (mutant in unique(setdiff(mutants, text))) {
        writeLines(replace(lines, line, mutant), file)
        outcome <- tryCatch(suppressWarnings(island_genotypes(file, repeat_size = 1)),
                            error = function(e) e)
        if (!inherits(outcome, "error")) next
        refused <- refused + 1L
        if (!inherits(outcome, "tarnwick_error") ||
            !(line %in% named_lines(conditionMessage(outcome)))) {
          misplaced <- c(misplaced, sprintf("line %d as \"%s\": %s", line, mutant,
                                            conditionMessage(outcome)))
        }
      }
    }
    expect_gt(refused, 100L)
    expect_identical(misplaced, character(0), label = fixture)
  }
})

test_that("FSTAT, STRUCTURE and Genetix files are known by their extension or their first lines", {
  expected <- island_design(genotype_fixture("diploid-2digit.gen"))
  copy_as <- function(fixture, extension) {
    file <- tempfile(fileext = extension)
    file.copy(genotype_fixture(fixture), file)
    file
  }
  numbered <- `rownames<-`(expected$sample_size, c("1", "2", "3"))
  # FSTAT and Genetix files open with numbers, so any name will do
  expect_identical(island_design(copy_as("diploid-2digit.dat", ".txt"))$sample_size, numbered)
  expect_identical(island_design(copy_as("diploid.gtx", ""))$sample_size, expected$sample_size)
  expect_identical(island_design(copy_as("diploid-one-line.str", ".stru"))$sample_size, numbered)
  expect_identical(island_design(copy_as("diploid-2digit.gen", ".genepop")), expected)
  # STRUCTURE without marker names: loci L1, L2, ...
  file <- tempfile(fileext = ".str")
  on.exit(unlink(file))
  writeLines(c("x1 4 101 103 7 8", "x2 4 -9 -9 7 7", "y1 9 103 103 8 8"), file)
  expect_identical(island_design(file)$sample_size,
                   matrix(c(2L, 2L, 4L, 2L), 2, dimnames = list(c("4", "9"), c("L1", "L2"))))
})

test_that("a half-typed genotype counts its one typed copy in FSTAT and Genetix files too", {
  fstat <- tempfile(fileext = ".dat")
  genetix <- tempfile(fileext = ".gtx")
  on.exit(unlink(c(fstat, genetix)))
  writeLines(c("2 1 14 2", "L1", "1 0014", "1 1212", "2 1300"), fstat)
  writeLines(c("1", "2", "L1", "3 012 013 014", "p1", "2", "a         000014",
               "b         012012", "p2", "1", "c         013000"), genetix)
  expect_identical(island_genotypes(fstat)$allele, c(14L, 12L, 12L, 13L))
  expect_identical(island_genotypes(genetix)$allele, c(14L, 12L, 12L, 13L))
  expect_identical(island_design(genetix)$sample_size,
                   matrix(c(3L, 1L), 2, dimnames = list(c("p1", "p2"), "L1")))
})

test_that("unreadable FSTAT, STRUCTURE and Genetix files are refused naming the line", {
  cases <- list(
    list(".dat", character(0), paste0(
      "the FSTAT file %s is empty: it must hold a first line of four numbers (populations, ",
      "loci, highest allele, digits of an allele), the locus names, then one line per individual")),
    list(".dat", c("2 2 14", "L1", "L2", "1 1212 1313"), paste0(
      "line 1 of %s: \"2 2 14\" is not the first line of an FSTAT file, four whole numbers: ",
      "the numbers of populations and of loci (at least 1), the highest allele and the digits ",
      "of an allele (1, 2 or 3)")),
    list(".dat", c("2 3 14 2", "L1", "L2", "1 1212 1313"), paste0(
      "line 4 of %s: line 1 declares 3 loci, whose names follow one per line, but ",
      "\"1 1212 1313\" is not one locus name")),
    list(".dat", c("2 2 14 2", "L1", "L1", "1 1212 1313"), "lines 2 and 3 of %s: locus L1 is named twice"),
    list(".dat", c("2 2 14 2", "L1", "L2", "1 1212 1313", "2 1212"), paste0(
      "line 5 of %s holds 2 fields: an individual's line holds its population and one ",
      "genotype for each of the 2 loci")),
    list(".dat", c("2 2 14 2", "L1", "L2", "1 1212 1313", "b 1212 1313"),
         "line 5 of %s: the population \"b\" is not a whole number of at least 1"),
    list(".dat", c("2 2 14 2", "L1", "L2", "1 1212 1313", "2 12121 1313"), paste0(
      "line 5, field 2 (locus L1) of %s: \"12121\" is not a genotype of two alleles of 2 digits")),
    list(".str", c("L1 L2", "a 1 12 13 8 9", "b 1 12 13 8", "c 1 12 13 8 9"),
         "line 3 of %s holds 5 fields where the other lines of individuals hold 6"),
    list(".str", c("L1 L2 L3", "a 1 12 13 8 9", "b 1 12 13 8 9"), paste0(
      "line 1 of %s names 3 markers, but the lines of individuals hold 4 alleles after the ",
      "label and the population: 3 (one line per individual, haploid, or two lines per ",
      "individual) or 6 (one line per individual, diploid)")),
    list(".str", c("a 1 12 13 8", "b 1 12 13 8"), paste0(
      "the lines of individuals of the STRUCTURE file %s hold 3 alleles after the label and ",
      "the population: one line per diploid individual holds two per locus (haploid data need ",
      "a first line of marker names)")),
    list(".str", c("a 1"), "line 1 of %s holds 2 fields: a line of an individual holds its label, its population and alleles"),
    list(".str", c("L1 L2", "a 1 12 8", "a 2 13 9"),
         "lines 2 and 3 of %s: the two lines of individual a give different populations"),
    list(".str", c("L1 L2", "a 1 12 13 8 x"), paste0(
      "line 2, field 6 of %s: \"x\" is not an allele, which is a whole number (-9 for a gene ",
      "copy not typed)")),
    list(".str", c("L1 L2", "a P 12 13 8 9"), paste0(
      "line 2, field 2 of %s: \"P\" is not the population, which is a whole number (-9 for a ",
      "gene copy not typed)")),
    list(".gtx", c("2", "1", "L1", "2 012 013", "L2"),
         "the Genetix file %s ends where the alleles of locus L2 should follow (line 1 declares 2 loci)"),
    list(".gtx", c("1", "x"),
         "line 2 of %s: \"x\" should be the number of populations, a whole number of at least 1"),
    list(".gtx", c("1", "1", "L1", "2 012 013", "p1", "2", "a         012013"),
         "the Genetix file %s ends where individual 2 of population p1 should follow (line 6 declares 2 individuals)"),
    list(".gtx", c("1", "", "L1", "2 012 013", "p1", "1", "a         012013"),
         "line 2 of %s: \"\" should be the number of populations, a whole number of at least 1"),
    list(".gtx", c("1", "1", "L1", "2 012 013", "p1", "1", "a         012013", "b  012012"), paste0(
      "line 8 of %s: \"b  012012\" follows the last individual of the 1 populations that line 2 ",
      "declares")),
    list(".gtx", c("1", "1", "L1", "2 012 013", "p1", "1", "a         012013 012012"), paste0(
      "line 7 of %s cannot be read: an individual's line holds its name (the first 10 ",
      "characters) and one genotype for each of the 1 loci")),
    list(".gtx", c("1", "1", "L1", "2 012 013", "p1", "1", "a         01201"), paste0(
      "line 7, field 1 (locus L1) of %s: \"01201\" has 5 digits, but the alleles of this file ",
      "have 3 digits, so a genotype has 3 (haploid) or 6 (diploid)"))
  )
  for (case in cases) {
    file <- tempfile(fileext = case[[1]])
    writeLines(case[[2]], file)
    expect_error(island_design(file), sprintf(case[[3]], file), fixed = TRUE,
                 class = "tarnwick_error", label = paste(case[[2]], collapse = " | "))
    unlink(file)
  }
})

test_that("demes can be chosen and ordered by their labels", {
  design <- island_design(genotype_fixture("diploid-3digit.gen"), demes = c("b3", "a4"))
  expect_identical(design$sample_size,
                   matrix(c(6L, 6L, 4L, 8L, 6L, 6L), nrow = 2,
                          dimnames = list(c("b3", "a4"), colony_loci)))
  long <- colonies_as_long(colonies)
  long <- transform(long[long$deme != "c3", ], deme = factor(deme, levels = c("b3", "a4")))
  expect_identical(island_stats(genotype_fixture("diploid-2digit.gen"), demes = c("b3", "a4")),
                   island_stats(long))
})

test_that("fragment lengths with their repeat size give the statistics of repeat counts", {
  units <- without_gap_warnings(island_stats(genotype_fixture("diploid-3digit.gen")))
  base_pairs <- genotype_fixture("diploid-base-pairs.txt")
  for (repeat_size in list(2, c(2L, 2L, 2L), c(Loc3 = 2, Loc1 = 2, Loc2 = 2))) {
    expect_identical(without_gap_warnings(island_stats(base_pairs, repeat_size = repeat_size)),
                     units, label = deparse(repeat_size))
  }
  expect_identical(island_genotypes(base_pairs, repeat_size = 2)$allele,
                   island_genotypes(genotype_fixture("diploid-3digit.gen"))$allele + 50L)
  # the issue's example: without the repeat size the variances are 4 times too large
  bp_row <- suppressWarnings(island_stats(base_pairs))
  expect_equal(bp_row$tot_var_sze, 4 * units$tot_var_sze)
})

test_that("allele values that look like base pairs are warned about unless a repeat size is given", {
  base_pairs <- genotype_fixture("diploid-base-pairs.txt")
  expect_warning(
    island_genotypes(base_pairs),
    paste0("the allele values at 3 of 3 loci look like fragment lengths in base pairs (all ",
           "at least 50, differing by whole steps): Loc1 (steps of 2), Loc2 (steps of 2), ",
           "Loc3 (steps of 2). The variances of allele size would be in squared base pairs; ",
           "give 'repeat_size' (the repeat length in base pairs) to count repeats, or ",
           "repeat_size = 1 to keep the values as they are"),
    fixed = TRUE, class = "tarnwick_warning")
  expect_no_warning(kept <- island_genotypes(base_pairs, repeat_size = 1))
  expect_identical(kept$allele[1:2], c(125L, 129L))
  # repeat counts, and large labels that are not a whole number of steps apart
  expect_no_warning(island_genotypes(genotype_fixture("diploid-3digit.gen")))
  expect_no_warning(island_genotypes(data.frame(deme = 1, locus = "L",
                                                allele = c(150, 153, 154, 160))))
  # one locus in base pairs among repeat counts is named alone
  mixed <- data.frame(deme = 1, locus = rep(c("L1", "L2"), each = 3),
                      allele = c(8, 9, 11, 201, 204, 210))
  expect_warning(island_genotypes(mixed), "at 1 of 2 loci look like fragment lengths in base pairs (all at least 50, differing by whole steps): L2 (steps of 3).",
                 fixed = TRUE)
})

test_that("a few alleles off the repeat ladder are rounded, counted and reported", {
  # 2 of 40 gene copies off the ladder of odd lengths: 5%, the most that is rounded
  on_ladder <- rep(c(125, 127, 129, 131, 133, 135), length.out = 30)
  long <- data.frame(deme = rep(1:2, each = 20), locus = "L1",
                     allele = c(125, 127, 128, 129, 129, on_ladder[1:15],
                                131, 133, 133, 136, 125, on_ladder[16:30]))
  expect_warning(
    stats <- island_stats(long, repeat_size = 2),
    paste0("2 gene copies at 1 locus are off the repeat ladder (not a whole number of ",
           "repeats from the other alleles of the locus) and were rounded to the nearest ",
           "repeat: L1 128 -> 64 (1 copy), L1 136 -> 68 (1 copy)"),
    fixed = TRUE, class = "tarnwick_warning")
  expect_identical(attr(stats, "off_ladder"),
                   data.frame(locus = "L1", allele = c(128L, 136L), copies = c(1L, 1L),
                              repeats = c(64L, 68L)))
  # written out by hand: (length - 1) / 2, halfway rounded up
  rounded <- transform(long, allele = c(62, 63, 64, 64, 64, rep(62:67, length.out = 15),
                                        65, 66, 66, 68, 62, rep(62:67, length.out = 30)[16:30]))
  expect_identical(`attr<-`(stats, "off_ladder", NULL), island_stats(rounded))
})

test_that("allele indices and values mostly off the ladder are refused, not converted", {
  off_message <- function(locus, share, away, copies) {
    paste0("locus ", locus, ": ", share, " of its gene copies (", away, " of ", copies, ") are ",
           "off the ladder of a 2-base-pair repeat (not a whole number of repeats from the ",
           "other alleles), more than the 5% that are rounded onto it: the values are not ",
           "fragment lengths of that repeat. Check 'repeat_size' for this locus; allele ",
           "indices and repeat counts take repeat_size = 1")
  }
  index_message <- function(locus, from, to) {
    paste0("locus ", locus, " holds small consecutive values (", from, " to ", to, "), as ",
           "allele indices or repeat counts do, not fragment lengths: they are not converted ",
           "with a repeat size of 2. Genepop and FSTAT files often number the alleles (01, ",
           "02, ...) rather than give their sizes; give repeat_size = 1 for such a locus (or ",
           "NULL for all), or read the sizes from data that hold them")
  }
  long <- function(...) {
    alleles <- list(...)
    data.frame(deme = 1, locus = rep(names(alleles), lengths(alleles)),
               allele = unlist(alleles, use.names = FALSE))
  }
  ladder <- rep(c(125, 127, 129, 131), 10)
  cases <- list(
    list(long(L1 = ladder, L2 = c(ladder[1:37], 128, 130, 126)), off_message("L2", "7.5%", 3, 40)),
    list(long(L1 = c(125, 126, 127, 129, 130, 133)), off_message("L1", "33%", 2, 6)),
    list(long(L1 = ladder, L2 = c(1, 2, 3, 4, 6, 2, 3)), index_message("L2", 1, 6)),
    list(long(L1 = c(8, 9, 10, 12, 9, 9)), index_message("L1", 8, 12))
  )
  for (case in cases) {
    expect_error(island_genotypes(case[[1]], repeat_size = 2), case[[2]], fixed = TRUE,
                 class = "tarnwick_error", label = case[[2]])
  }
  # the same loci are read as they are with repeat_size = 1 for the index locus
  expect_identical(island_genotypes(cases[[3]][[1]], repeat_size = c(L1 = 2, L2 = 1))$allele,
                   as.integer(c((ladder - 1) / 2, c(1, 2, 3, 4, 6, 2, 3))))  # a locus of one short fragment is no index: its statistics are those of any unit
  fixed <- long(L1 = ladder, L2 = rep(86, 6))
  expect_identical(island_genotypes(fixed, repeat_size = 2)$allele,
                   as.integer(c((ladder - 1) / 2, rep(43, 6))))
  expect_identical(island_stats(fixed, repeat_size = 2, by_locus = TRUE)[2, ],
                   island_stats(fixed, repeat_size = c(L1 = 2, L2 = 1), by_locus = TRUE)[2, ])
})

test_that("index-coded Genepop files of nancycats are refused a repeat size, read as indices without one", {
  skip_if_not_installed("adegenet")
  data("nancycats", package = "adegenet", envir = environment())
  # the allele sizes of each locus replaced by their ranks, as nancycats.gen holds them
  genotypes <- island_genotypes(nancycats, repeat_size = 1)
  ranks <- unsplit(lapply(split(genotypes$allele, genotypes$locus), function(a) {
    match(a, sort(unique(a)))
  }), genotypes$locus)
  by_copy <- split(sprintf("%02d", ranks), list(genotypes$individual, genotypes$locus),
                   drop = TRUE)
  individuals <- adegenet::indNames(nancycats)
  loci <- adegenet::locNames(nancycats)
  cells <- vapply(loci, function(locus) vapply(individuals, function(i) {
    copies <- by_copy[[paste(i, locus, sep = ".")]]
    if (is.null(copies)) "0000" else paste(rep_len(copies, 2L), collapse = "")
  }, ""), character(length(individuals)))
  populations <- as.character(adegenet::pop(nancycats))
  body <- unlist(lapply(unique(populations), function(p) {
    rows <- which(populations == p)
    c("POP", sprintf("%s , %s", individuals[rows], apply(cells[rows, , drop = FALSE], 1,
                                                         paste, collapse = " ")))
  }))
  file <- tempfile(fileext = ".gen")
  on.exit(unlink(file))
  writeLines(c("nancycats, alleles as indices", paste(loci, collapse = ", "), body), file)
  expect_error(island_stats(file, repeat_size = 2), "locus fca8 holds small consecutive values (1 to 16)",
               fixed = TRUE, class = "tarnwick_error")
  indices <- without_gap_warnings(island_stats(file))
  sizes <- without_gap_warnings(island_stats(nancycats, repeat_size = 2))
  # the counts of alleles do not depend on the coding
  expect_identical(indices[c("tot_nb_all", "avg_nb_all", "tot_het", "avg_het", "F_ST")],
                   sizes[c("tot_nb_all", "avg_nb_all", "tot_het", "avg_het", "F_ST")])
})

test_that("unreadable input is refused with an error naming the line, field or argument", {
  file <- tempfile(fileext = ".gen")
  on.exit(unlink(file))
  genepop_cases <- list(
    list(character(0), paste0(
      "the Genepop file %s is empty: it must hold a title line, the locus names and ",
      "populations each opened by a POP line")),
    list(c("title", "L1", "L2"), paste0(
      "the Genepop file %s holds no POP line: after the title and the locus names, each ",
      "population starts with a line POP")),
    list(c("9 E:\\cats\\nancy.gtx", "2  nombre de pop", "L1"), paste0(
      "the Genepop file %s holds no POP line: after the title and the locus names, each ",
      "population starts with a line POP; its first lines begin with numbers, as in FSTAT ",
      "and Genetix files, which are known as such by the extension .dat or .gtx")),
    list(c("title", "L1", "L2", "POP"), paste0(
      "the Genepop file %s holds no individual: each population opened by a POP line ",
      "lists its individuals, one per line (a name, a comma, one genotype per locus)")),
    list(c("title", "L1", "L2", "a , 0101 0202"), paste0(
      "line 3 of %s: \"L2\" is neither a locus name nor a POP line, since individuals ",
      "follow it (line 4): the first population must be opened by a line POP")),
    list(c("title", "L1, L2", "PPO", "a , 0101 0202", "b , 0101 0202", "POP", "c , 0101 0202"),
         paste0("line 3 of %s: \"PPO\" is neither a locus name nor a POP line, since ",
                "individuals follow it (line 4): the first population must be opened by a line POP")),
    list(c("title", "a , 0101 0202", "POP", "b , 0101 0202"), paste0(
      "line 2 of %s: the individual \"a , 0101 0202\" comes before any locus name; the locus ",
      "names follow the title line, and a line POP opens each population")),
    list(c("title", "L1", "L2", "L1", "POP", "a , 0101 0202 0303"),
         "lines 2 and 4 of %s: locus L1 is named twice"),
    list(c("title", "L1 L2, L3", "POP", "a , 0101 0202 0303", "b , 0101 0202 0303"),
         "line 2 of %s names 2 loci (L1 L2, L3), but every individual holds 3 genotypes"),
    list(c("title", "L1", "L2, L3", "POP", "a , 0101 0202", "b , 0101 0202"),
         "lines 2 and 3 of %s name 3 loci (L1, L2, L3), but every individual holds 2 genotypes"),
    list(c("title", "POP", "a , 0101"),
         "line 2 of %s: POP comes before any locus name; the locus names follow the title line"),
    list(c("title", "L1, L2", "L1", "POP", "a , 0101 0202 0303"),
         "lines 2 and 3 of %s: locus L1 is named twice"),
    list(c("title", "L1, L2", "POP", "a1 , 1214 0808", "a2 1214 0808"), paste0(
      "line 5 of %s cannot be read: \"a2 1214 0808\" is neither a POP line nor an individual ",
      "(a name, a comma, then one genotype per locus)")),
    list(c("title", "L1, L2", "POP", "a1 , 1214 0808", "POP", "b1 , 1214"),
         "line 6 of %s holds 1 genotype for 2 loci"),
    list(c("title", "L1, L2", "POP", "a1 , 1214 0808", "a2 , 12a4 0808"),
         "line 5, field 1 (locus L1) of %s: \"12a4\" is not a genotype, which is written in digits only"),
    list(c("title", "L1, L2", "POP", "a1 , 012014 008008", "a2 , 012014 008010012"), paste0(
      "line 5, field 2 (locus L2) of %s: \"008010012\" holds three alleles of 3 digits; a ",
      "genotype holds one (haploid) or two (diploid)")),
    list(c("title", "L1, L2", "POP", "a1 , 1214 0808", "a2 , 1214 080910"), paste0(
      "line 5, field 2 (locus L2) of %s: \"080910\" holds three alleles of 2 digits; a ",
      "genotype holds one (haploid) or two (diploid)")),
    list(c("title", "L1, L2", "POP", "a1 , 012014 008008", "a2 , 012014 0810",
           "a3 , 012012 008008"), paste0(
      "line 5, field 2 (locus L2) of %s: \"0810\" has 4 digits, but the alleles of this file ",
      "have 3 digits, so a genotype has 3 (haploid) or 6 (diploid)"))
  )
  for (case in genepop_cases) {
    writeLines(case[[1]], file)
    expect_error(island_design(file), sprintf(case[[2]], file), fixed = TRUE,
                 class = "tarnwick_error", label = paste(case[[1]], collapse = " | "))
  }

  hierfstat <- colonies_as_hierfstat(colonies)
  hierfstat$Loc2[3] <- 809.5
  long <- colonies_as_long(colonies)
  other_cases <- list(
    list(quote(island_design(genotype_fixture("diploid-3digit.gen"), demes = c("a4", "4"))),
         "'demes' names population \"4\", not in the data, whose demes are a4, b3, c3"),
    list(quote(island_stats(long, demes = c("P1", "P2"))),
         "'demes' names populations \"P1\", \"P2\", not in the data, whose demes are a4, b3, c3"),
    list(quote(island_design(hierfstat)), paste0(
      "row 3, column Loc2 of 'x': 809.5 is not a genotype (alleles of up to 3 digits, packed ",
      "into one whole number)")),
    list(quote(island_design(transform(hierfstat, Loc3 = as.character(Loc3)))), paste0(
      "column Loc3 of 'x' must hold genotypes as whole numbers (alleles packed, e.g. 135143), ",
      "not character")),
    list(quote(island_design(file.path(tempdir(), "no-such-file.gen"))),
         sprintf(paste0("'x' must name an existing file of genotypes (Genepop, FSTAT, ",
                        "STRUCTURE or Genetix); there is no file %s"),
                 file.path(tempdir(), "no-such-file.gen"))),
    list(quote(island_design(list(1, 2))), paste0(
      "'x' must be a genind object, the path of a file of genotypes (Genepop, FSTAT, ",
      "STRUCTURE or Genetix), a data frame with columns deme, locus and allele, or a ",
      "hierfstat data frame (population first, then one column per locus)")),
    list(quote(island_stats(long, repeat_size = c(2, 2))), paste0(
      "'repeat_size' must be NULL, one whole number of at least 1 (the repeat length in base ",
      "pairs), or one per locus (3: Loc1, Loc2, Loc3), in the order of the loci or named by them")),
    list(quote(island_stats(long, repeat_size = c(Loc1 = 2, Loc2 = 2, L3 = 2))), "'repeat_size' must be NULL"),
    list(quote(island_stats(long, repeat_size = 0)), "'repeat_size' must be NULL"),
    list(quote(island_design(long, ploidy = 3)),
         "'ploidy' must be 1 or 2")
  )
  for (case in other_cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, class = "tarnwick_error",
                 label = deparse(case[[1]], width.cutoff = 500L))
  }
})

test_that("individuals without a population are dropped with a warning, as the data without them", {
  skip_if_not_installed("adegenet")
  placed <- colonies[colonies$individual != "b2", ]
  expected <- without_gap_warnings(island_stats(colonies_as_long(placed)))
  genind <- colonies_as_genind(colonies, 2L)
  adegenet::pop(genind) <- replace(as.character(colonies$population),
                                   colonies$individual == "b2", NA)
  hierfstat <- colonies_as_hierfstat(colonies)
  hierfstat$pop[rownames(hierfstat) == "b2"] <- NA
  for (format in list(genind, hierfstat)) {
    expect_warning(stats <- without_gap_warnings(island_stats(format)),
                   "dropped 1 individual without a population", class = "tarnwick_warning")
    expect_identical(stats, expected)
    expect_warning(design <- island_design(format), "without a population",
                   class = "tarnwick_warning")
    expect_identical(design$sample_size, island_design(colonies_as_long(placed))$sample_size)
  }
})

test_that("hierfstat's data sets with several columns of levels are refused until pop and loci choose", {
  skip_without_hierfstat()
  data("gtrunchier", "exhier", "yangex", package = "hierfstat", envir = environment())
  levels_message <- function(levels, example, haploid = "") {
    paste0("'x' has more than one column of levels: ", levels, " were taken for levels (their ",
           "values group the individuals in blocks, not genotypes)", haploid, ". Choose the ",
           "population column with pop = and the locus columns with loci =, e.g. ", example)
  }
  cases <- list(
    list(gtrunchier, levels_message("Locality, Patch", "pop = \"Patch\", loci = 3:8")),
    list(yangex, levels_message("pop, spop, sspop", "pop = \"sspop\", loci = 4")),
    list(exhier, levels_message(
      "lev1, lev2, lev3, lev4",
      "pop = c(\"lev1\", \"lev2\", \"lev3\", \"lev4\"), loci = 5:6, ploidy = c(loc1 = 2, haplo = 1)",
      "; column haplo holds mostly single alleles, as a haploid locus does")),
    list(data.frame(L1 = c(101, 102, 202), pop = c(1, 1, 2)), paste0(
      "the first column of 'x', L1, does not look like populations: its values (101, 102, 202) ",
      "read as genotypes, while column pop reads as levels. Choose the population column with ",
      "pop = and the locus columns with loci =, e.g. pop = \"pop\", loci = 1")),
    list(exhier[c(4, 5, 6)], paste0(
      "column haplo of 'x': 100% of its values are below 100, a single allele where a diploid ",
      "genotype packs two of 2 digits: a haploid locus (give ploidy = c(loc1 = 2, haplo = 1)) ",
      "or a column of levels (leave it out with loci =)"))
  )
  for (case in cases) {
    expect_error(island_design(case[[1]]), case[[2]], fixed = TRUE, class = "tarnwick_error",
                 label = case[[2]])
  }
  # what the refusals propose reads the data
  expect_no_error(island_design(gtrunchier, pop = "Patch", loci = 3:8))
  expect_no_error(island_design(yangex, pop = "sspop", loci = 4))
  expect_no_error(island_design(exhier, pop = c("lev1", "lev2", "lev3", "lev4"), loci = 5:6,
                                ploidy = c(loc1 = 2, haplo = 1)))
  expect_no_error(island_design(data.frame(L1 = c(101, 102, 202), pop = c(1, 1, 2)),
                                pop = "pop", loci = 1))
})

test_that("hierfstat frames read with pop and loci give hierfstat's own counts and alleles", {
  skip_without_hierfstat()
  data("gtrunchier", "exhier", package = "hierfstat", envir = environment())
  # gtrunchier's genotypes are two one-digit alleles: decoded here by hand
  frame <- gtrunchier[c("Patch", names(gtrunchier)[3:8])]
  long <- do.call(rbind, lapply(names(frame)[-1], function(locus) {
    typed <- which(!is.na(frame[[locus]]))
    data.frame(deme = rep(frame$Patch[typed], 2), individual = rep(as.character(typed), 2),
               locus = locus, allele = c(frame[[locus]][typed] %/% 10,
                                         frame[[locus]][typed] %% 10))
  }))
  long$locus <- factor(long$locus, levels = names(frame)[-1])
  for (choice in list(list(pop = "Patch", loci = 3:8), list(pop = 2, loci = names(frame)[-1]))) {
    chosen <- do.call(island_stats, c(list(gtrunchier, by_locus = TRUE), choice))
    expect_identical(chosen, without_gap_warnings(island_stats(long, by_locus = TRUE)))
  }
  # hierfstat's own reading of the same frame: individuals typed and alleles per population
  design <- island_design(gtrunchier, pop = "Patch", loci = 3:8)
  typed <- hierfstat::basic.stats(frame)$n.ind.samp
  expect_identical(design$sample_size, t(2L * matrix(as.integer(typed), nrow(typed),
                                                     dimnames = dimnames(typed))),
                   ignore_attr = TRUE)
  counted <- hierfstat::nb.alleles(frame)
  expect_equal(unname(chosen$avg_nb_all), unname(rowMeans(counted)))

  # exhier: nested levels whose lowest is numbered afresh, and a haploid locus
  design <- island_design(exhier, pop = c("lev1", "lev2", "lev3", "lev4"), loci = c("loc1", "haplo"),
                          ploidy = c(2, 1))
  groups <- interaction(exhier[1:4], drop = TRUE, lex.order = TRUE)
  expect_identical(nrow(design$sample_size), nlevels(groups))
  expect_identical(unname(design$sample_size[, "haplo"]),
                   as.vector(tapply(!is.na(exhier$haplo), groups, sum)))
  expect_identical(unname(design$sample_size[, "loc1"]),
                   as.vector(2L * tapply(!is.na(exhier$loc1), groups, sum)))
  expect_identical(rownames(design$sample_size)[1:2], c("1/1/1/1", "1/1/1/2"))
})

test_that("pop, loci and a ploidy per locus are checked against the frame", {
  frame <- data.frame(site = c(1, 1, 2, 2), L1 = c(1212, 1213, 1414, 1314), H = c(3, 4, 4, 5))
  columns <- "site, L1, H"
  cases <- list(
    list(quote(island_design(frame, pop = "town")), paste0(
      "'pop' must be one column (or several: nested levels, the highest first), by name or by ",
      "position (1 to 3) among the columns of 'x': ", columns)),
    list(quote(island_design(frame, loci = c(2, 2))), paste0(
      "'loci' must be distinct columns, by name or by position (1 to 3) among the columns of ",
      "'x': ", columns)),
    list(quote(island_design(frame, loci = 4)), "'loci' must be distinct columns"),
    list(quote(island_design(frame, pop = 1, loci = 1:2)),
         "column site of 'x' cannot be both the population ('pop') and a locus ('loci')"),
    list(quote(island_design(frame, loci = 1:3)),
         "'loci' takes every column of 'x', leaving none for the population"),
    list(quote(island_design(frame, ploidy = c(2, 1, 2))), paste0(
      "'ploidy' must be 1 or 2, or one of them per locus column of 'x' (2: L1, H), in their ",
      "order or named by them")),
    list(quote(island_design(frame, ploidy = c(L1 = 2, L2 = 1))), "'ploidy' must be 1 or 2, or one"),
    list(quote(island_design(frame, ploidy = c(2, NA))),
         "'ploidy' must be 1 or 2 (for a hierfstat data frame, one per locus)"),
    list(quote(island_design(genotype_fixture("diploid-2digit.gen"), pop = 1)),
         "'pop' and 'loci' choose the columns of a hierfstat data frame; 'x' is not one"),
    list(quote(island_design(genotype_fixture("diploid-2digit.gen"), ploidy = c(2, 2))), paste0(
      "'ploidy' may give one value per locus only for a hierfstat data frame; the other ",
      "formats carry their ploidy"))
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, class = "tarnwick_error",
                 label = deparse(case[[1]]))
  }
  expect_identical(island_design(frame, ploidy = c(H = 1, L1 = 2))$sample_size,
                   matrix(c(4L, 4L, 2L, 2L), 2, dimnames = list(c("1", "2"), c("L1", "H"))))
  # the locus columns in the order loci gives them
  expect_identical(island_design(frame, pop = "site", loci = c("H", "L1"), ploidy = 1)$loci,
                   c("H", "L1"))
})

test_that("date, time, list and matrix columns are refused naming the column and its class", {
  dated <- data.frame(deme = as.Date("2024-05-01") + c(0, 0, 1), locus = "L1", allele = 1:3)
  timed <- data.frame(pop = as.POSIXct("2024-05-01", tz = "UTC") + c(0, 0, 60),
                      L1 = c(1212, 1213, 1414))
  listed <- data.frame(locus = "L1", allele = 1:3)
  listed$deme <- list(1, 2, 2)
  matrix_allele <- data.frame(deme = 1:3, locus = "L1")
  matrix_allele$allele <- matrix(1:6, 3)
  matrix_locus <- data.frame(pop = 1:3)
  matrix_locus$L1 <- matrix(1212, 3, 2)
  individual_dates <- transform(colonies_as_long(colonies),
                                individual = as.Date("2024-01-01"))
  cases <- list(list(dated, "deme", "Date"), list(timed, "pop", "POSIXct"),
                list(listed, "deme", "list"), list(matrix_allele, "allele", "matrix"),
                list(matrix_locus, "L1", "matrix"), list(individual_dates, "individual", "Date"))
  for (case in cases) {
    message <- sprintf(paste0("column %s of '%%s' is of class %s: it must be a plain column of ",
                              "numbers, text or a factor"), case[[2]], case[[3]])
    expect_error(island_genotypes(case[[1]]), sprintf(message, "x"), fixed = TRUE,
                 class = "tarnwick_error")
    expect_error(island_stats(case[[1]]), sprintf(message, "genotypes"), fixed = TRUE,
                 class = "tarnwick_error")
    expect_error(island_design(case[[1]]), sprintf(message, "x"), fixed = TRUE,
                 class = "tarnwick_error")
  }
})

test_that("a genind object without populations or with non-numeric alleles is refused", {
  skip_if_not_installed("adegenet")
  genind <- colonies_as_genind(colonies, 2L)
  adegenet::pop(genind) <- NULL
  expect_error(island_design(genind), paste0(
    "'x' is a genind object without populations: set them with adegenet::pop(x) <- ..."),
    fixed = TRUE, class = "tarnwick_error")
  snps <- adegenet::df2genind(data.frame(S1 = c("A/T", "A/A")), sep = "/", pop = c("1", "2"))
  expect_error(island_stats(snps), paste0(
    "locus S1 of 'genotypes': allele \"A\" is not a whole number; the statistics need ",
    "alleles coded as numbers (repeat counts or fragment lengths)"),
    fixed = TRUE, class = "tarnwick_error")
})

test_that("the nancycats data of adegenet are read without conversion code", {
  skip_if_not_installed("adegenet")
  data("nancycats", package = "adegenet", envir = environment())
  design <- island_design(nancycats)
  expect_identical(dim(design$sample_size), c(17L, 9L))
  # every typed genotype is two gene copies
  typed <- vapply(split(seq_len(nrow(adegenet::tab(nancycats))), adegenet::pop(nancycats)),
                  function(rows) {
                    vapply(adegenet::locNames(nancycats), function(locus) {
                      columns <- adegenet::locFac(nancycats) == locus
                      2L * sum(!is.na(adegenet::tab(nancycats)[rows, columns, drop = FALSE][, 1]))
                    }, integer(1))
                  }, integer(9))
  expect_identical(design$sample_size, t(typed))
  expect_identical(sum(design$sample_size == 0L), 1L)
  stats <- without_gap_warnings(island_stats(nancycats, repeat_size = 2))
  expect_equal(stats$tot_var_sze, 9.91, tolerance = 0.01 / 9.91)
})

test_that("adegenet's own nancycats files give the genotypes of its readers and of one another", {
  skip_if_not_installed("adegenet")
  files <- system.file("files", package = "adegenet")
  path <- function(name) file.path(files, name)
  genepop <- island_genotypes(path("nancycats.gen"))
  theirs <- island_genotypes(suppressWarnings(
    adegenet::read.genepop(path("nancycats.gen"), quiet = TRUE)))
  expect_identical(genepop$allele, theirs$allele)
  expect_identical(as.integer(genepop$deme), as.integer(theirs$deme))
  expect_identical(island_genotypes(path("nancycats.dat"))$allele, genepop$allele)
  # Genetix writes a note after the counts of its first two lines; this file
  # also names two of its 18 populations "12" (lines 200 and 270)
  expect_error(island_genotypes(path("nancycats.gtx")), paste0(
    "lines 200 and 270 of ", path("nancycats.gtx"), ": population 12 is named twice"),
    fixed = TRUE, class = "tarnwick_error")
  text <- readLines(path("nancycats.gtx"), warn = FALSE)
  text[270] <- "12b"
  renamed <- tempfile(fileext = ".gtx")
  on.exit(unlink(renamed))
  writeLines(text, renamed)
  copies <- function(genotypes) {
    sort(paste(genotypes$deme, genotypes$individual, genotypes$locus, genotypes$allele))
  }
  genetix <- island_genotypes(renamed, repeat_size = 1)
  expect_identical(levels(genetix$deme), c(as.character(1:16), "12b", "17"))
  expect_identical(levels(genetix$locus), levels(genepop$locus))
  expect_identical(copies(genetix), copies(island_genotypes(
    adegenet::read.genetix(renamed, quiet = TRUE), repeat_size = 1)))
})

test_that("STRUCTURE columns between the population and the genotypes are passed over once markers are named", {
  plain <- c("L1 L2", "a 1 12 13 8 9", "b 2 12 12 8 8")
  two_lines <- c("L1 L2", "a 1 12 8", "a 1 13 9", "b 2 12 8", "b 2 12 8")
  write_str <- function(lines) {
    file <- tempfile(fileext = ".str")
    writeLines(lines, file)
    file
  }
  expected <- island_genotypes(write_str(plain))
  cases <- list(
    popflag = c("L1 L2", "a 1 0 12 13 8 9", "b 2 1 12 12 8 8"),
    popflag_locdata = c("L1 L2", "a 1 0 5 12 13 8 9", "b 2 1 5 12 12 8 8"),
    two_lines = two_lines,
    two_lines_popflag = c("L1 L2", "a 1 1 12 8", "a 1 1 13 9", "b 2 1 12 8", "b 2 1 12 8"))
  for (case in names(cases)) {
    file <- write_str(cases[[case]])
    extras <- length(strsplit(cases[[case]][2], " ")[[1]]) -
      if (startsWith(case, "two_lines")) 4L else 6L
    if (extras == 0L) {
      expect_silent(read <- island_genotypes(file))
    } else {
      expect_warning(read <- island_genotypes(file), sprintf(paste0(
        "hold %d column%s between the population and the genotypes of the 2 markers named on ",
        "line 1 of %s (field%s %s), taken for POPFLAG"), extras, if (extras == 1L) "" else "s",
        file, if (extras == 1L) "" else "s", if (extras == 1L) "3" else "3 to 4"),
        fixed = TRUE, class = "tarnwick_warning")
    }
    expect_identical(read, expected, label = case)
  }
  # a fault is named at its field of the file, extra columns counted
  file <- write_str(c("L1 L2", "a 1 0 12 13 8 x"))
  expect_error(suppressWarnings(island_genotypes(file)), sprintf(
    "line 2, field 7 of %s: \"x\" is not an allele", file), fixed = TRUE,
    class = "tarnwick_error")
})

test_that("adegenet's nancycats.str: its column after the population is taken for a locus only with a warning", {
  skip_if_not_installed("adegenet")
  source <- system.file("files", "nancycats.str", package = "adegenet")
  theirs <- island_genotypes(adegenet::read.structure(
    source, n.ind = 237, n.loc = 9, onerowperind = FALSE, col.lab = 1, col.pop = 2,
    col.others = 3, row.marknames = 0, ask = FALSE, quiet = TRUE), repeat_size = 1)
  expect_warning(island_genotypes(source, repeat_size = 1),
                 "field 3 of every line of the STRUCTURE file .* holds 1, as a POPFLAG",
                 class = "tarnwick_warning")
  named <- tempfile(fileext = ".str")
  on.exit(unlink(named))
  writeLines(c(paste(paste0("M", 1:9), collapse = " "), readLines(source, warn = FALSE)), named)
  ours <- island_genotypes(named, repeat_size = 1)
  expect_identical(levels(ours$locus), paste0("M", 1:9))
  expect_identical(ours$allele, theirs$allele)
  expect_identical(as.integer(ours$deme), as.integer(theirs$deme))
})

test_that("files saved by Windows editors (byte-order mark, CRLF, tabs) read as the plain files, in any locale", {
  files <- list(
    .gen = c("Title", "L1, L2", "POP", "a1 , 0812 0101", "a2 , 0808 0000", "POP", "b1 , 1212 0102"),
    .dat = c("2 2 12 2", "L1", "L2", "1 0812 0101", "1 0808 0000", "2 1212 0102"),
    .str = c("L1 L2", "a1 1 8 12 1 1", "a2 1 8 8 -9 -9", "b1 2 12 12 1 2"),
    .gtx = c("2", "2", "L1", "2 008 012", "L2", "2 001 002", "p1", "2",
             "a1         008012 001001", "a2         008008 000000", "p2", "1",
             "b1         012012 001002"))
  write_bytes <- function(lines, extension, windows) {
    file <- tempfile(fileext = extension)
    text <- paste0(paste(lines, collapse = if (windows) "\r\n" else "\n"), "\n")
    bytes <- c(if (windows) as.raw(c(0xef, 0xbb, 0xbf)), charToRaw(text))
    writeBin(bytes, file)
    file
  }
  # R drops the mark itself only in a UTF-8 locale
  locale <- Sys.getlocale("LC_CTYPE")
  on.exit(Sys.setlocale("LC_CTYPE", locale))
  for (ctype in c(locale, "C")) {
    Sys.setlocale("LC_CTYPE", ctype)
    for (extension in names(files)) {
      plain <- island_genotypes(write_bytes(files[[extension]], extension, FALSE))
      windows <- gsub(" +", "\t", files[[extension]])
      for (name in c(extension, ".txt")[if (extension == ".str") 1 else 1:2]) {
        expect_identical(island_genotypes(write_bytes(windows, name, TRUE)), plain,
                         label = paste(extension, "as", name, "in locale", ctype))
      }
    }
  }
})

test_that("names with accents saved as Latin-1 are read as text, the lines named in a warning", {
  skip_if_not(isTRUE(l10n_info()[["UTF-8"]]), "a UTF-8 locale")
  files <- list(
    .gen = list(c("Chats de Nancy", "L1, L2", "POP", "S\u00e8te 1, 0101 0202", "POP",
                  "B\u00e9ziers, 0102 0203"), "lines 4 and 6"),
    .str = list(c("L1 L2", "S\u00e8te 1 8 12 1 1", "B\u00e9ziers 2 12 12 1 2"), "lines 2 and 3"),
    .gtx = list(c("1", "2", "L1", "2 008 012", "S\u00e8te", "1", "a1         008012",
                  "B\u00e9ziers", "1", "b1         012012"), "lines 5 and 8"))
  for (extension in names(files)) {
    lines <- files[[extension]][[1]]
    utf8 <- tempfile(fileext = extension)
    latin1 <- tempfile(fileext = extension)
    writeLines(enc2utf8(lines), utf8, useBytes = TRUE)
    writeLines(iconv(lines, "UTF-8", "latin1"), latin1, useBytes = TRUE)
    expected <- island_genotypes(utf8)
    expect_warning(read <- island_genotypes(latin1), sprintf(
      "%s of %s are not UTF-8 and were read as Windows-1252", files[[extension]][[2]], latin1),
      fixed = TRUE, class = "tarnwick_warning")
    expect_identical(read, expected, label = extension)
    unlink(c(utf8, latin1))
  }
})

test_that("FSTAT locus names may hold spaces, as FSTAT and adegenet's read.fstat take whole lines", {
  file <- tempfile(fileext = ".dat")
  on.exit(unlink(file))
  writeLines(c("2 2 14 2", "Loc 1", "Fca 8 (CA)n", "1 1212 1313", "2 1214 0013"), file)
  read <- island_genotypes(file)
  expect_identical(levels(read$locus), c("Loc 1", "Fca 8 (CA)n"))
  expect_identical(read$allele, c(12L, 12L, 12L, 14L, 13L, 13L, 13L))
  skip_if_not_installed("adegenet")
  expect_identical(levels(read$locus),
                   adegenet::locNames(adegenet::read.fstat(file, quiet = TRUE)))
})

test_that("half-typed genotypes read by adegenet's readers give the statistics of the files themselves", {
  skip_if_not_installed("adegenet")
  files <- list(
    gen = list(c("T", "L1", "L2", "POP", "a1 , 0812 0101", "a2 , 0008 0102", "POP",
                 "b1 , 1212 0100"), adegenet::read.genepop),
    dat = list(c("2 2 12 2", "L1", "L2", "1 0812 0101", "1 0008 0102", "2 1212 0100"),
               adegenet::read.fstat),
    gtx = list(c("2", "2", "L1", "2 008 012", "L2", "2 001 002", "1", "2",
                 "a1         008012 001001", "a2         000008 001002", "2", "1",
                 "b1         012012 001000"), adegenet::read.genetix))
  for (format in names(files)) {
    file <- tempfile(fileext = paste0(".", format))
    writeLines(files[[format]][[1]], file)
    genind <- suppressWarnings(files[[format]][[2]](file, quiet = TRUE))
    expect_warning(theirs <- island_stats(genind),
                   "2 gene copies of 'genotypes' with allele \"00",
                   fixed = TRUE, class = "tarnwick_warning")
    expect_identical(theirs, island_stats(file), label = format)
    unlink(file)
  }
})

test_that("round population numbers are labelled as written in every format, and chosen by number", {
  structure_file <- tempfile(fileext = ".str")
  on.exit(unlink(structure_file))
  writeLines(c("a 100000 8 12", "b 2 12 12"), structure_file)
  inputs <- list(
    structure = structure_file,
    hierfstat = data.frame(pop = c(100000, 2), L1 = c(812, 1212)),
    long = data.frame(deme = c(100000, 100000, 2, 2), locus = "L1", allele = c(8, 12, 12, 12)))
  expected <- matrix(2L, 2, 1, dimnames = list(c("100000", "2"), "L1"))
  for (input in names(inputs)) {
    design <- island_design(inputs[[input]], demes = c(100000, 2))
    expect_identical(design$sample_size, expected, label = input)
    expect_identical(levels(island_genotypes(inputs[[input]])$deme), c("2", "100000"),
                     label = input)
  }
})
