# Observed genotypes in every format: the same data give the same design and
# the same statistics; fragment lengths become repeat counts; what cannot be
# read is named by line and field.

genotype_fixture <- function(name) test_path("fixtures", "genotypes", name)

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
  cases <- list(
    list(data = list(
      "Genepop, 3 digits" = genotype_fixture("diploid-3digit.gen"),
      "Genepop, 2 digits" = genotype_fixture("diploid-2digit.gen"),
      genind = colonies_as_genind(colonies, 2L),
      hierfstat = colonies_as_hierfstat(colonies),
      long = colonies_as_long(colonies)
    ), ploidy = 2L, design = diploid),
    list(data = list(
      "Genepop, 3 digits" = genotype_fixture("haploid-3digit.gen"),
      "Genepop, 2 digits" = genotype_fixture("haploid-2digit.gen"),
      genind = colonies_as_genind(colonies_haploid, 1L),
      hierfstat = colonies_as_hierfstat(colonies_haploid),
      long = colonies_as_long(colonies_haploid)
    ), ploidy = 1L, design = haploid)
  )
  for (case in cases) {
    expected <- without_gap_warnings(island_stats(case$data$long))
    per_locus <- without_gap_warnings(island_stats(case$data$long, by_locus = TRUE))
    genotypes <- island_genotypes(case$data$long)
    for (format in names(case$data)) {
      label <- sprintf("%s (ploidy %d)", format, case$ploidy)
      design <- island_design(case$data[[format]], ploidy = case$ploidy)
      expect_s3_class(design, "island_design")
      expect_identical(design$sample_size, case$design, label = label)
      expect_identical(design$demes, rownames(case$design), label = label)
      expect_identical(design$loci, colony_loci, label = label)
      expect_identical(without_gap_warnings(island_stats(case$data[[format]], ploidy = case$ploidy)),
                       expected, label = label)
      expect_identical(without_gap_warnings(island_stats(case$data[[format]], by_locus = TRUE,
                                                         ploidy = case$ploidy)),
                       per_locus, label = label)
      expect_identical(island_genotypes(case$data[[format]], ploidy = case$ploidy), genotypes,
                       label = label)
    }
  }
})

test_that("diploid Genepop files read alike here and by adegenet's read.genepop", {
  skip_if_not_installed("adegenet")
  for (digits in 2:3) {
    file <- genotype_fixture(sprintf("diploid-%ddigit.gen", digits))
    genind <- adegenet::read.genepop(file, ncode = digits, quiet = TRUE)
    expect_identical(unname(island_design(genind)$sample_size),
                     unname(island_design(file)$sample_size))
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

test_that("alleles off the repeat ladder are rounded, counted and reported", {
  long <- data.frame(deme = rep(1:2, each = 5), locus = "L1",
                     allele = c(125, 127, 128, 129, 129, 131, 133, 133, 136, 125))
  expect_warning(
    stats <- island_stats(long, repeat_size = 2),
    paste0("2 gene copies at 1 locus are off the repeat ladder (not a whole number of ",
           "repeats from the other alleles of the locus) and were rounded to the nearest ",
           "repeat: L1 128 -> 64 (1 copy), L1 136 -> 68 (1 copy)"),
    fixed = TRUE, class = "tarnwick_warning")
  expect_identical(attr(stats, "off_ladder"),
                   data.frame(locus = "L1", allele = c(128L, 136L), copies = c(1L, 1L),
                              repeats = c(64L, 68L)))
  rounded <- transform(long, allele = c(62, 63, 64, 64, 64, 65, 66, 66, 68, 62))
  expect_identical(`attr<-`(stats, "off_ladder", NULL), island_stats(rounded))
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
         sprintf("'x' must name an existing Genepop file; there is no file %s",
                 file.path(tempdir(), "no-such-file.gen"))),
    list(quote(island_design(list(1, 2))), paste0(
      "'x' must be a genind object, the path of a Genepop file, a data frame with columns ",
      "deme, locus and allele, or a hierfstat data frame (population first, then one column ",
      "per locus)")),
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
