# Statistics of observed genotypes: the worked cases, agreement with the plain
# reference and with the library's own table, and the handling of the input.

stats_expect_values <- function(got, expected, label) {
  got <- unlist(got[names(expected)])
  expect_identical(is.nan(got), is.nan(expected), label = label)
  keep <- !is.nan(expected)
  expect_equal(got[keep], expected[keep], tolerance = 1e-13, label = label)
}

test_that("island_stats gives the worked values of every case", {
  for (case in stat_cases) {
    genotypes <- stat_case_genotypes(case$loci)
    if (!is.null(case$locus)) {
      stats_expect_values(island_stats(genotypes, by_locus = TRUE), case$locus, case$name)
      # with one locus the table row holds the locus's own values
      stats_expect_values(island_stats(genotypes), case$locus[stat_table_columns],
                          paste(case$name, "(table row)"))
    } else {
      row <- island_stats(genotypes)
      stats_expect_values(row, case$summary, case$name)
      if (!is.null(case$line)) expect_identical(stat_table_line(row), case$line)
    }
  }
})

test_that("island_stats returns one row with the columns of the simulated table", {
  row <- island_stats(stat_case_genotypes(stat_case("two demes sharing one allele")$loci))
  expect_s3_class(row, "data.frame")
  expect_identical(names(row), c("tot_nb_all", "avg_nb_all", "tot_het", "avg_het", "F_ST",
                                 "tot_var_sze", "avg_var_sze", "tot_Shannon", "avg_Shannon"))
  expect_identical(nrow(row), 1L)
  expect_true(all(vapply(row, is.double, logical(1))))

  per_locus <- island_stats(stat_case_genotypes(stat_case("three loci, one of them monomorphic")$loci), by_locus = TRUE)
  expect_identical(per_locus$locus, c("L1", "L2", "L3"))
  expect_identical(names(per_locus)[-1], c(names(row), "fst_num", "fst_den"))
})

# A genealogy-shaped store holding the sampled alleles, for the reference's
# per-locus statistics, which read the genes of deme j through
# ref_sampled_gene().
stats_reference_locus <- function(demes) {
  n <- lengths(demes)
  store <- new.env()
  store$capacity <- max(n)
  store$value <- rep(NA_integer_, length(demes) * store$capacity)
  for (j in seq_along(demes)) {
    for (i in seq_along(demes[[j]])) {
      store$value[ref_sampled_gene(store, j, i - 1L)] <- as.integer(demes[[j]][i])
    }
  }
  ref_locus_statistics(store, length(demes), n)
}

test_that("island_stats agrees bit for bit with the plain reference on random samples", {
  set.seed(20261222)
  for (trial in 1:40) {
    r <- sample(1:6, 1)
    nloci <- sample(1:5, 1)
    # unequal sizes, single genes, negative and widely spread values
    spread <- sample(c(2, 5, 40, 3000), 1)
    loci <- lapply(seq_len(nloci), function(l) {
      lapply(seq_len(r), function(j) {
        sample(-spread:spread, sample(1:12, 1), replace = TRUE)
      })
    })
    genotypes <- stat_case_genotypes(loci)
    reference <- lapply(loci, stats_reference_locus)
    fields <- c(stat_table_columns, "fst_num", "fst_den")
    per_locus <- as.matrix(island_stats(genotypes, by_locus = TRUE)[fields])
    expected <- t(vapply(reference, function(s) unlist(s[fields]), numeric(length(fields))))
    expect_identical(unname(per_locus), unname(expected),
                     label = sprintf("trial %d, per-locus values", trial))
    expect_identical(unlist(island_stats(genotypes)), ref_multilocus_summary(reference),
                     label = sprintf("trial %d, table row", trial))
    sizes <- lapply(loci, ref_size_range)
    per_locus_sizes <- as.matrix(island_stats(genotypes, by_locus = TRUE,
                                              size_stats = TRUE)[ref_size_columns])
    expected_sizes <- t(vapply(sizes, unlist, numeric(4)))
    expect_identical(unname(per_locus_sizes), unname(expected_sizes),
                     label = sprintf("trial %d, per-locus size ranges", trial))
    row <- unlist(island_stats(genotypes, size_stats = TRUE))
    expect_identical(row, c(ref_multilocus_summary(reference), ref_size_summary(sizes)),
                     label = sprintf("trial %d, table row with the size ranges", trial))
  }
})

# Simulates genotypes with the plain reference, making the draws of the
# library's island run from the same random state: the genealogy and the
# mutations of each locus in turn.
stats_simulate_genotypes <- function(mutation, migration, model, npop, nloci, nsampled,
                                     sample_size) {
  n_sampled <- ifelse(seq_len(npop) <= nsampled, as.integer(sample_size), 0L)
  counter <- new.env()
  mutate <- ref_island_mutation_model(model, 10L, counter)
  coalescence <- function(k, d) (as.double(k) - 1) * k
  rows <- list()
  for (l in seq_len(nloci)) {
    tree <- ref_build_genealogy(n_sampled, rep(migration, npop), coalescence)
    counter$k_iam <- 0L
    tree$value[tree$root] <- 0L
    ref_place_mutations(tree, tree$root, mutation, mutate)
    for (j in seq_len(nsampled)) {
      genes <- vapply(seq_len(sample_size) - 1L,
                      function(i) tree$value[ref_sampled_gene(tree, j, i)], integer(1))
      rows[[length(rows) + 1L]] <- data.frame(deme = j, locus = l, allele = genes)
    }
  }
  do.call(rbind, rows)
}

# The data line that the library writes for one data set.
stats_native_line <- function(mutation, migration, model, npop, nloci, nsampled,
                              sample_size) {
  in_private_directory(function() {
    writeLines(sprintf("%.17g %.17g", mutation, migration), "prior_val.in")
    console <- capture.output(invisible(
      .C("SimulateIslandModel", 1L, as.integer(model), as.integer(npop), as.integer(nloci),
         as.integer(nsampled), as.integer(sample_size), PACKAGE = "Tarnwick")))
    expect_identical(console, character(0))
    lines <- readLines("sim_stats.out")
    expect_length(lines, 2L)
    paste0(lines[2], "\n")
  })
}

test_that("island_stats of simulated genotypes reproduces the library's table line", {
  settings <- list(
    list(mutation = 0.5, migration = 1, model = 2L, npop = 4L, nloci = 5L, nsampled = 3L,
         sample_size = 6L),
    list(mutation = 2, migration = 0.2, model = 0L, npop = 3L, nloci = 4L, nsampled = 3L,
         sample_size = 5L),
    list(mutation = 1, migration = 5, model = 1L, npop = 5L, nloci = 6L, nsampled = 2L,
         sample_size = 8L)
  )
  for (s in settings) {
    set.seed(7)
    genotypes <- do.call(stats_simulate_genotypes, s)
    set.seed(7)
    native <- do.call(stats_native_line, s)
    expect_identical(stat_table_line(island_stats(genotypes)), native,
                     label = paste("model", s$model))
  }
})

test_that("demes and loci follow factor levels or sorted labels, genes any order", {
  genotypes <- stat_case_genotypes(stat_case("three loci, one of them monomorphic")$loci)
  expected <- island_stats(genotypes)

  relabelled <- genotypes
  relabelled$deme <- c("north", "south")[genotypes$deme]
  shuffled <- relabelled[c(18:1), ]
  expect_identical(island_stats(shuffled), expected)

  # demes in level order: the same samples with the demes given in reverse
  reversed <- genotypes
  reversed$deme <- factor(c("b", "a")[genotypes$deme], levels = c("b", "a"))
  expect_identical(island_stats(reversed), expected)
})

test_that("missing values are dropped with a warning", {
  genotypes <- stat_case_genotypes(stat_case("three loci, one of them monomorphic")$loci)
  with_missing <- rbind(genotypes,
                        data.frame(deme = c(1, NA, 2), locus = c("L1", "L2", NA),
                                   allele = c(NA, 5, 5)))
  expect_warning(row <- island_stats(with_missing),
                 "dropped 3 gene copies with a missing deme, locus or allele", fixed = TRUE)
  expect_identical(row, island_stats(genotypes))
})

test_that("a deme without gene copies at a locus is left out of that locus with a warning", {
  genotypes <- stat_case_genotypes(list(list(c(5, 5, 7), c(7, 7, 7), c(1, 2)),
                                        list(c(5, 5), c(7, 7))))
  expect_warning(per_locus <- island_stats(genotypes, by_locus = TRUE),
                 "locus L2 has no gene copies in deme 3", fixed = TRUE)
  alone <- island_stats(stat_case_genotypes(list(list(c(5, 5), c(7, 7)))), by_locus = TRUE)
  expect_identical(per_locus[2, -1], `row.names<-`(alone[1, -1], 2L))
})

test_that("bad genotypes are refused with an error naming the problem", {
  good <- stat_case_genotypes(stat_case("two demes sharing one allele")$loci)
  bad_calls <- list(
    list(good$allele, "must be a genind object, the path of a file of genotypes (Genepop, FSTAT, STRUCTURE or Genetix), a data frame with columns deme, locus and allele, or a hierfstat data frame"),
    list(good[c("deme", "allele")], "must have columns deme, locus and allele; missing: locus"),
    list(data.frame(x = 1), "read as a hierfstat data frame (population first, then one column per locus), but it has 1 column"),
    list(transform(good, allele = allele + 0.5), "must hold integer allele values; row 1 holds 5.5"),
    list(transform(good, allele = as.character(allele)), "not character"),
    list(transform(good, allele = factor(allele)), "not factor"),
    list(transform(good, allele = c(Inf, allele[-1])), "row 1 holds Inf"),
    list(transform(good, allele = c(3e9, allele[-1])), "row 1 holds 3e+09"),
    list(good[0, ], "holds no gene copies: at least 1 deme with 1 gene copy is needed"),
    list(transform(good, allele = c(.Machine$integer.max, -1, allele[-(1:2)])), paste0(
      "locus ", good$locus[1], ": its alleles run from -1 to 2147483647, a range wider than ",
      "the statistics can count (at most 2147483646)"))
  )
  for (call in bad_calls) {
    expect_error(island_stats(call[[1]]), call[[2]], fixed = TRUE, class = "tarnwick_error")
  }
  expect_error(suppressWarnings(island_stats(transform(good, allele = NA))),
               "holds no gene copies", fixed = TRUE)
  # rows are named as the user numbers them, also after rows with gaps are dropped
  expect_error(suppressWarnings(island_stats(transform(good, allele = c(NA, 5, 5.5, allele[-(1:3)])))),
               "row 3 holds 5.5", fixed = TRUE)
  expect_error(island_stats(good, by_locus = NA), "'by_locus' must be TRUE or FALSE",
               fixed = TRUE)
})
