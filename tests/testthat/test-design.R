# The sampling design of observed data: its summary, and simulations that
# have exactly its sample, gaps included.

design_fixture <- function() {
  island_design(test_path("fixtures", "genotypes", "diploid-3digit.gen"))
}

test_that("a design prints its demes, loci and gaps", {
  expect_output(print(design_fixture()), paste(
    "Island design: 3 sampled demes, 3 loci, 48 gene copies typed",
    "  copies per deme and locus: 4 to 8 (median 6); 1 of 9 without any copy",
    "  demes: a4 b3 c3",
    "  loci: Loc1 Loc2 Loc3", sep = "\n"), fixed = TRUE)
})

test_that("the simulated genotypes of every data set have exactly the design's counts", {
  design <- design_fixture()
  prior <- data.frame(mutation = c(0.5, 2, 8), migration = c(0.5, 2, 20))
  set.seed(11)
  table <- simulate_island_model(prior, "smm", npop = 6, design = design, genotypes = TRUE,
                                 progress = FALSE)
  expect_identical(nrow(table), 3L)
  simulated <- attr(table, "genotypes")
  for (set in seq_len(nrow(prior))) {
    one <- simulated[simulated$set == set, ]
    counts <- table(factor(one$deme, levels = 1:3), factor(one$locus, levels = 1:3))
    expect_identical(matrix(as.integer(counts), nrow = 3), unname(design$sample_size),
                     label = sprintf("data set %d", set))
    # a simulated row is computed over the same demes as the observed row
    expect_identical(
      unlist(suppressWarnings(island_stats(one[c("deme", "locus", "allele")]))),
      unlist(table[set, stat_table_columns]), label = sprintf("data set %d", set))
  }

  # the design is the sample-size matrix, with the demes sampled from npop
  set.seed(11)
  by_matrix <- simulate_island_model(prior, "smm", npop = 6, nsampled = 3,
                                     sample_size = unname(design$sample_size), nloci = 3,
                                     genotypes = TRUE, progress = FALSE)
  # the same rows; the tables record their sample differently (design or sizes)
  expect_identical(as.data.frame(by_matrix), as.data.frame(table))
})

test_that("a design replaces the sample arguments and needs an island large enough", {
  design <- design_fixture()
  prior <- data.frame(mutation = 1, migration = 1)
  cases <- list(
    list(quote(simulate_island_model(prior, "smm", npop = 6, nsampled = 3, design = design)),
         "'design' gives the sample: leave out 'nsampled', 'sample_size' and 'nloci'"),
    list(quote(simulate_island_model(prior, "smm", npop = 6, nloci = 3, design = design)),
         "'design' gives the sample: leave out 'nsampled', 'sample_size' and 'nloci'"),
    list(quote(simulate_island_model(prior, "smm", npop = 2, design = design)), paste0(
      "'npop' (2) must be at least the number of sampled demes of 'design' (3): the island ",
      "holds the sampled demes and possibly more")),
    list(quote(simulate_island_model(prior, "smm", npop = 6, design = design$sample_size)),
         paste0("'design' must be an island_design object, as made by island_design(), with ",
                "at least one gene copy in every deme and at every locus"))
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, class = "tarnwick_error",
                 label = deparse(case[[1]], width.cutoff = 500L))
  }
})
