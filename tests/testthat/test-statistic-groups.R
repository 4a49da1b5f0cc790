# The deme, pair and spread groups of statistics: their worked values and
# agreement with a plain reference on hand-made samples, the identities that
# tie them to the nine statistics of a restricted sample, the missing-data
# rule, the engine's rows against island_stats() of the genotypes it
# returns, and the columns and refusals of statistics = .

all_groups <- c("island", "size", "deme", "pair", "spread")

group_columns_of <- function(row, pattern) unlist(row[grep(pattern, names(row))])

test_that("the groups give the worked values of two small demes", {
  # deme A: 5, 5, 7; deme B: 7, 7, 7; one locus
  loci <- list(list(A = c(5, 5, 7), B = c(7, 7, 7)))
  row <- island_stats(group_ref_genotypes(loci, c("A", "B")), statistics = c("deme", "pair"))
  expected <- c(nb_all.A = 2, nb_all.B = 1, het.A = 2 / 3, het.B = 0,
                var_sze.A = 4 / 3, var_sze.B = 0, m_ratio.A = 2 / 3, m_ratio.B = 1,
                F_ST.A.B = 0.5, DAS.A.B = 2 / 3, dmu2.A.B = 16 / 9, nb_all.A.B = 2,
                het.A.B = 8 / 15)
  expect_identical(names(row), names(expected))
  expect_equal(unlist(row), expected, tolerance = 1e-14)
  # one locus has no spread over loci
  spread <- island_stats(group_ref_genotypes(loci, c("A", "B")), statistics = "spread")
  expect_identical(names(spread), paste0("sd_", c("tot_nb_all", "avg_nb_all", "tot_het",
                                                   "avg_het", "tot_var_sze", "avg_var_sze")))
  expect_true(all(is.nan(unlist(spread))))
})

test_that("every group gives the hand-worked values of three demes with a gap", {
  # the data of the help's example: deme C is not typed at L2
  genotypes <- data.frame(
    deme = c("A", "A", "A", "B", "B", "B", "C", "C", "A", "A", "B", "B", "B"),
    locus = rep(c("L1", "L2"), c(8, 5)),
    allele = c(12, 12, 14, 14, 14, 16, 12, 12, 20, 21, 21, 22, 22)
  )
  row <- suppressWarnings(island_stats(genotypes, statistics = all_groups))
  shannon <- function(p) -sum(p * log(p))
  # the mean squares of F_ST at L1 over the three demes, and of A and B
  # alone at each locus: MSP, MSW
  three <- c(25 / 24, 8 / 15)
  ab_l1 <- c(1, 2 / 3)
  ab_l2 <- c(13 / 15, 7 / 9)
  expected <- c(
    tot_nb_all = 3, avg_nb_all = 11 / 6, tot_het = (19 / 28 + 4 / 5) / 2,
    avg_het = (4 / 9 + 5 / 6) / 2,
    F_ST = (three[1] - three[2] + ab_l2[1] - ab_l2[2]) /
      (three[1] + 1.625 * three[2] + ab_l2[1] + 1.4 * ab_l2[2]),
    tot_var_sze = (31 / 14 + 7 / 10) / 2, avg_var_sze = (8 / 9 + 5 / 12) / 2,
    tot_Shannon = (shannon(c(4, 3, 1) / 8) + shannon(c(1, 2, 2) / 5)) / 2,
    avg_Shannon = (2 * shannon(c(2, 1) / 3) + log(2) + shannon(c(1, 2) / 3)) / 2,
    tot_range = 3, avg_range = (4 / 3 + 1) / 2, tot_m_ratio = (3 / 5 + 1) / 2,
    avg_m_ratio = (7 / 9 + 1) / 2,
    nb_all.A = 2, nb_all.B = 2, nb_all.C = 1, het.A = 5 / 6, het.B = 2 / 3, het.C = 0,
    var_sze.A = 11 / 12, var_sze.B = 5 / 6, var_sze.C = 0,
    m_ratio.A = 5 / 6, m_ratio.B = 5 / 6, m_ratio.C = 1,
    F_ST.A.B = (ab_l1[1] - ab_l1[2] + ab_l2[1] - ab_l2[2]) /
      (ab_l1[1] + 2 * ab_l1[2] + ab_l2[1] + 1.4 * ab_l2[2]),
    F_ST.A.C = -0.2, F_ST.B.C = 4 / 7,
    DAS.A.B = 29 / 36, DAS.A.C = 1 / 3, DAS.B.C = 1,
    dmu2.A.B = (4 + 49 / 36) / 2, dmu2.A.C = 4 / 9, dmu2.B.C = 64 / 9,
    nb_all.A.B = 3, nb_all.A.C = 2, nb_all.B.C = 3,
    het.A.B = 23 / 30, het.A.C = 2 / 5, het.B.C = 4 / 5,
    sd_tot_nb_all = 0, sd_avg_nb_all = (1 / 3) / sqrt(2),
    sd_tot_het = (4 / 5 - 19 / 28) / sqrt(2), sd_avg_het = (5 / 6 - 4 / 9) / sqrt(2),
    sd_tot_var_sze = (31 / 14 - 7 / 10) / sqrt(2), sd_avg_var_sze = (8 / 9 - 5 / 12) / sqrt(2)
  )
  expect_identical(names(row), names(expected))
  expect_equal(unlist(row), expected, tolerance = 1e-13)
})

test_that("the groups agree with the plain reference on hand-made samples with gaps", {
  cases <- list(
    list(name = "three demes, C untyped at the second locus", demes = c("A", "B", "C"),
         loci = list(list(A = c(10, 12, 12, 14), B = c(12, 12, 16), C = c(10, 10, 11)),
                     list(A = c(3, 3, 4), B = c(4, 5, 5, 5, 6)),
                     list(A = c(-2, 0, 0), B = c(0, 0), C = c(1, 2, 2, 7)))),
    list(name = "a pair never typed together", demes = c("north", "south", "east"),
         loci = list(list(north = c(1, 2, 2), east = c(2, 2, 3)),
                     list(south = c(5, 5, 6, 8), east = c(5, 6)))),
    list(name = "monomorphic demes and a single-copy deme", demes = c("a", "b", "c"),
         loci = list(list(a = c(7, 7, 7), b = c(7, 7), c = 9),
                     list(a = c(1, 2), b = c(1, 1, 1), c = c(2, 3))))
  )
  for (case in cases) {
    genotypes <- group_ref_genotypes(case$loci, case$demes)
    row <- suppressWarnings(island_stats(genotypes, statistics = c("deme", "pair", "spread")))
    expected <- group_ref_statistics(case$loci, case$demes)
    expect_identical(names(row), names(expected), label = case$name)
    got <- unlist(row)
    expect_identical(is.nan(got), is.nan(expected), label = case$name)
    expect_equal(got[!is.nan(got)], expected[!is.nan(expected)], tolerance = 1e-12,
                 label = case$name)
  }
})

# Random samples of 2 to 5 demes, some untyped at some loci, with negative
# and widely spread allele values.
random_group_sample <- function(demes) {
  nloci <- sample(2:5, 1)
  spread <- sample(c(2, 6, 50, 4000), 1)
  loci <- lapply(seq_len(nloci), function(l) {
    typed <- demes[runif(length(demes)) < 0.8]
    if (length(typed) == 0L) typed <- demes[1]
    stats::setNames(lapply(typed, function(d) sample(-spread:spread, sample(2:9, 1),
                                                     replace = TRUE)), typed)
  })
  # every deme typed somewhere
  for (d in demes) {
    if (!any(vapply(loci, function(locus) d %in% names(locus), logical(1)))) {
      loci[[1]][[d]] <- sample(0:3, 3, replace = TRUE)
    }
  }
  lapply(loci, function(locus) locus[intersect(demes, names(locus))])
}

test_that("a pair's and a deme's statistics are those of the data restricted to them", {
  set.seed(20261225)
  for (trial in 1:25) {
    demes <- LETTERS[seq_len(sample(2:5, 1))]
    loci <- random_group_sample(demes)
    genotypes <- group_ref_genotypes(loci, demes)
    row <- suppressWarnings(island_stats(genotypes, statistics = c("deme", "pair", "spread")))
    expected <- group_ref_statistics(loci, demes)
    expect_equal(unlist(row)[!is.nan(expected)], expected[!is.nan(expected)],
                 tolerance = 1e-10, label = sprintf("trial %d against the reference", trial))
    for (pair in utils::combn(demes, 2, simplify = FALSE)) {
      # the missing-data rule: the loci where both are typed
      both <- unique(genotypes$locus[genotypes$deme == pair[1]])
      both <- intersect(both, genotypes$locus[genotypes$deme == pair[2]])
      label <- paste(pair, collapse = ".")
      if (length(both) == 0L) {
        expect_true(is.nan(row[[paste0("F_ST.", label)]]))
        next
      }
      restricted <- island_stats(genotypes[genotypes$deme %in% pair &
                                             genotypes$locus %in% both, ],
                                 statistics = c("island", "size"))
      expect_identical(row[[paste0("F_ST.", label)]], restricted$F_ST,
                       label = sprintf("trial %d, F_ST.%s", trial, label))
      expect_identical(row[[paste0("het.", label)]], restricted$tot_het,
                       label = sprintf("trial %d, het.%s", trial, label))
      expect_identical(row[[paste0("nb_all.", label)]], restricted$tot_nb_all,
                       label = sprintf("trial %d, nb_all.%s", trial, label))
    }
    for (d in demes) {
      alone <- island_stats(genotypes[genotypes$deme == d, ], statistics = c("island", "size"))
      expect_identical(row[[paste0("het.", d)]], alone$avg_het,
                       label = sprintf("trial %d, het.%s", trial, d))
      expect_identical(row[[paste0("nb_all.", d)]], alone$avg_nb_all,
                       label = sprintf("trial %d, nb_all.%s", trial, d))
      expect_identical(row[[paste0("m_ratio.", d)]], alone$avg_m_ratio,
                       label = sprintf("trial %d, m_ratio.%s", trial, d))
    }
  }
})

test_that("the engine's rows are island_stats() of the genotypes it returns", {
  # a design with gaps: deme "b" untyped at locus L2, "c" at L4
  sample_size <- matrix(c(6, 4, 5,  3, 0, 8,  7, 7, 2,  4, 5, 0), nrow = 3,
                        dimnames = list(c("a", "b", "c"), paste0("L", 1:4)))
  design <- Tarnwick:::new_island_design(as.table(sample_size))
  for (model in c("smm", "iam", "kam")) {
    set.seed(11)
    table <- simulate_island_model(5, model, npop = 6, design = design, genotypes = TRUE,
                                   statistics = all_groups, mutation = c(0.5, 8),
                                   migration = c(0.2, 4), progress = FALSE)
    genotypes <- attr(table, "genotypes")
    for (set in 1:5) {
      genes <- genotypes[genotypes$set == set, ]
      observed <- data.frame(deme = factor(design$demes[genes$deme], levels = design$demes),
                             locus = paste0("L", genes$locus), allele = genes$allele)
      row <- suppressWarnings(island_stats(observed, statistics = all_groups))
      expect_identical(unlist(table[set, names(row)]), unlist(row),
                       label = sprintf("model %s, set %d", model, set))
    }
    expect_identical(names(table)[-(1:2)], names(row))
  }
})

test_that("the groups draw nothing: the nine statistics stay those of the default table", {
  run <- function(statistics) {
    set.seed(5)
    simulate_island_model(6, "smm", npop = 4, nsampled = 3, sample_size = c(5, 6, 4),
                          nloci = 3, mutation = c(0.5, 4), migration = c(0.5, 2),
                          statistics = statistics, progress = FALSE)
  }
  default <- run("island")
  wide <- run(c("pair", "island", "spread", "deme"))
  # the same columns; the tables record their own statistics settings
  expect_identical(as.data.frame(wide[names(default)]), as.data.frame(default))
  expect_identical(sum(startsWith(names(wide), "F_ST.")), 3L)
})

test_that("statistics = names groups in a fixed column order, size as size_stats", {
  genotypes <- group_ref_genotypes(list(list(A = c(1, 2, 2), B = c(2, 3)),
                                        list(A = c(4, 4), B = c(4, 5, 6))), c("A", "B"))
  canonical <- island_stats(genotypes, statistics = all_groups)
  shuffled <- island_stats(genotypes, statistics = rev(all_groups))
  expect_identical(shuffled, canonical)
  expect_identical(island_stats(genotypes, size_stats = TRUE),
                   island_stats(genotypes, statistics = c("island", "size")))
  expect_identical(names(island_stats(genotypes, statistics = "size")),
                   c("tot_range", "avg_range", "tot_m_ratio", "avg_m_ratio"))
  expect_identical(names(island_stats(genotypes, statistics = "pair")),
                   paste0(c("F_ST", "DAS", "dmu2", "nb_all", "het"), ".A.B"))

  set.seed(3)
  simulated <- simulate_island_model(2, "smm", npop = 3, nsampled = 2, sample_size = 4,
                                     nloci = 2, mutation = c(1, 2), migration = c(1, 2),
                                     statistics = all_groups, progress = FALSE)
  # without a design the demes are numbered
  numbered <- genotypes
  numbered$deme <- as.integer(genotypes$deme)
  expect_identical(names(simulated)[-(1:2)],
                   names(island_stats(numbered, statistics = all_groups)))
})

test_that("many sampled demes: no pairs named unless asked for, and too many pairs refused", {
  # 1e5 demes have 5e9 pairs: naming them would take tens of gigabytes, far
  # beyond the headroom left here, for columns the table does not have.
  # The limit is lifted before anything is checked, so that a failure is
  # reported with the memory it needs.
  old_limit <- mem.maxVSize()
  on.exit(mem.maxVSize(old_limit), add = TRUE)
  mem.maxVSize(ceiling(sum(gc()[, 2])) + 512)
  tables <- tryCatch(lapply(list("island", c("island", "size", "deme", "spread")), function(groups) {
    simulate_island_model(0, "iam", npop = 1e5, sample_size = 1, nloci = 1,
                          mutation = c(0, 1), migration = c(1, 2), statistics = groups,
                          progress = FALSE)
  }), error = function(e) e)
  # Asked for, the pairs of so many demes are refused on their estimate
  # before R's own memory runs out, and before anything is drawn.
  set.seed(11)
  seed <- .Random.seed
  refused <- tryCatch(simulate_island_model(1, "iam", npop = 1e5, sample_size = 1, nloci = 1,
                                            mutation = c(0, 1), migration = c(1, 2),
                                            statistics = "pair", progress = FALSE),
                      error = function(e) e)
  mem.maxVSize(old_limit)
  expect_false(inherits(tables, "error"), label = if (inherits(tables, "error")) conditionMessage(tables) else "")
  expect_s3_class(refused, "tarnwick_error")
  expect_match(conditionMessage(refused), paste0(
    "^the names of 24999750000 columns of statistics of 100000 demes needs about .* of memory, ",
    "more than the .* this process can still take$"))
  expect_identical(.Random.seed, seed)
  for (table in if (!inherits(tables, "error")) tables) {
    expect_false(any(grepl("^F_ST\\.", names(table))))
    expect_identical(nrow(table), 0L)
  }
  expect_identical(grep("^F_ST\\.", Tarnwick:::group_column_names("pair", c("A", "B", "C")),
                        value = TRUE), c("F_ST.A.B", "F_ST.A.C", "F_ST.B.C"))
})

test_that("statistics = refuses unknown groups, per-locus groups and clashing labels", {
  genotypes <- group_ref_genotypes(list(list(A = c(1, 2), B = c(2, 3), A.B = c(1, 1))),
                                   c("A", "B", "A.B"))
  cases <- list(
    list(quote(island_stats(genotypes, statistics = "pairs")),
         "'statistics' must name one or more groups among \"island\", \"size\", \"deme\", \"pair\", \"spread\", not \"pairs\""),
    list(quote(island_stats(genotypes, statistics = c("island", "snp", "sfs"))),
         "'statistics' must name one or more groups among \"island\", \"size\", \"deme\", \"pair\", \"spread\", not \"snp\""),
    list(quote(island_stats(genotypes, statistics = character())),
         "'statistics' must name one or more groups among"),
    list(quote(island_stats(genotypes, by_locus = TRUE, statistics = "deme")),
         "'by_locus = TRUE' gives the groups \"island\" and \"size\" only"),
    list(quote(island_stats(genotypes, statistics = c("deme", "pair"))),
         "the deme labels make two columns named \"nb_all.A.B\""),
    list(quote(simulate_island_model(2, "smm", npop = 2, sample_size = 3, nloci = 1,
                                     mutation = c(1, 2), migration = c(1, 2),
                                     statistics = NA, progress = FALSE)),
         "'statistics' must name one or more groups among")
  )
  for (case in cases) {
    error <- expect_error(eval(case[[1]]), class = "tarnwick_error")
    expect_true(startsWith(conditionMessage(error), case[[2]]), label = conditionMessage(error))
  }
  # the pair group alone has no clash there
  expect_identical(names(island_stats(genotypes, statistics = "deme"))[1:3],
                   c("nb_all.A", "nb_all.B", "nb_all.A.B"))
})

test_that("a group of pairs, triples or quadruples of demes is refused with too few demes", {
  one <- data.frame(deme = "A", locus = rep(c("L1", "L2"), each = 3),
                    allele = c(10, 11, 11, 20, 20, 21))
  two <- rbind(one, data.frame(deme = "B", locus = c("L1", "L2"), allele = c(12, 21)))
  snp_one <- data.frame(deme = "A", locus = rep(c("s1", "s2"), each = 4),
                        allele = c(0, 1, 1, 0, 1, 1, 0, 0))
  snp_two <- rbind(snp_one, data.frame(deme = "B", locus = c("s1", "s2"), allele = c(1, 0)))
  snp_three <- rbind(snp_two, data.frame(deme = "C", locus = c("s1", "s2"), allele = c(0, 0)))
  island <- function(model, nsampled, statistics) {
    simulate_island_model(2, model, npop = 4, nsampled = nsampled, sample_size = 4, nloci = 2,
                          mutation = c(1, 2), migration = c(1, 2), statistics = statistics,
                          progress = FALSE)
  }
  needs <- function(group, count, there) {
    sprintf("'statistics' names the group \"%s\", which needs at least %d sampled demes: %s",
            group, count, there)
  }
  cases <- list(
    list(quote(island_stats(one, statistics = "pair")), needs("pair", 2, "there is 1")),
    list(quote(island_stats(one, statistics = c("island", "deme", "pair"))),
         needs("pair", 2, "there is 1")),
    list(quote(island_stats(two, demes = "B", statistics = "pair")),
         needs("pair", 2, "there is 1")),
    list(quote(island("smm", 1, c("island", "pair"))), needs("pair", 2, "there is 1")),
    list(quote(snp_stats(snp_one, statistics = c("snp", "pair"))), needs("pair", 2, "there is 1")),
    list(quote(snp_stats(snp_one, statistics = "joint_sfs")), needs("joint_sfs", 2, "there is 1")),
    list(quote(snp_stats(snp_two, statistics = "f3")), needs("f3", 3, "there are 2")),
    list(quote(snp_stats(snp_three, statistics = c("f3", "f4"))), needs("f4", 4, "there are 3")),
    list(quote(island("snp", 2, c("snp", "f3"))), needs("f3", 3, "there are 2")),
    list(quote(island("snp", 1, "joint_sfs")), needs("joint_sfs", 2, "there is 1"))
  )
  for (case in cases) {
    set.seed(2)
    before <- .Random.seed
    error <- expect_error(eval(case[[1]]), class = "tarnwick_error")
    expect_identical(conditionMessage(error), case[[2]], label = deparse(case[[1]]))
    expect_identical(.Random.seed, before)
  }
  # enough demes: the groups of one deme, and the pair of two, are computed
  expect_identical(names(island_stats(one, statistics = c("deme", "spread")))[1:4],
                   c("nb_all.A", "het.A", "var_sze.A", "m_ratio.A"))
  expect_identical(names(island_stats(two, statistics = "pair")),
                   paste0(c("F_ST", "DAS", "dmu2", "nb_all", "het"), ".A.B"))
  expect_length(snp_stats(snp_three, statistics = "f3"), 3L)
})

test_that("simulate_scenarios keeps the columns of the groups aligned", {
  sample_size <- matrix(c(4, 5, 3, 4, 6, 2), nrow = 3,
                        dimnames = list(c("x", "y", "z"), c("L1", "L2")))
  design <- Tarnwick:::new_island_design(as.table(sample_size))
  scenarios <- list(
    few = list(model = "smm", npop = 3, design = design, mutation = c(0.5, 2),
               migration = c(0.5, 2), statistics = c("island", "pair")),
    many = list(model = "smm", npop = 8, design = design, mutation = c(0.5, 2),
                migration = c(0.5, 2), statistics = c("island", "pair", "deme"))
  )
  set.seed(9)
  table <- simulate_scenarios(scenarios, 3, progress = FALSE)
  set.seed(9)
  few <- do.call(simulate_island_model, c(list(prior = 3L, progress = FALSE), scenarios$few))
  many <- do.call(simulate_island_model, c(list(prior = 3L, progress = FALSE), scenarios$many))
  # The columns' values; the tables' own records of their settings differ.
  columns <- function(x) unname(lapply(x, identity))
  expect_identical(columns(table[table$scenario == "few", names(few)]), columns(few))
  expect_identical(columns(table[table$scenario == "many", names(many)]), columns(many))
  # the deme columns only one scenario computes are NA in the other
  expect_true(all(is.na(table[table$scenario == "few", "het.x"])))
})

test_that("the rows a failed run carries hold the columns asked for", {
  lifted <- options(tarnwick.max_events = Inf)
  on.exit(options(lifted), add = TRUE)
  huge <- data.frame(mutation = c(0.5, 0.7, 1e12), migration = 1)
  for (chunks in c(1L, 2L)) {
    set.seed(6)
    failure <- tryCatch(simulate_island_model(huge, "smm", 4, 3, 5, 2, statistics = "pair",
                                              chunks = chunks, progress = FALSE),
                        tarnwick_error = function(e) e)
    set.seed(6)
    done <- simulate_island_model(huge[1:2, ], "smm", 4, 3, 5, 2, statistics = "pair",
                                  progress = FALSE)
    expect_identical(names(failure$partial), names(done), label = sprintf("%d chunks", chunks))
    expect_identical(as.list(failure$partial), as.list(done))
  }
})

test_that("on microbov the pairs of breeds within a continent are the closer ones", {
  skip_if_not_installed("adegenet")
  data("microbov", package = "adegenet", envir = environment())
  pairs <- island_stats(microbov, statistics = "pair", repeat_size = 2)
  africa <- levels(adegenet::pop(microbov))[1:5]
  expect_identical(ncol(pairs), 5L * 105L)
  for (statistic in c("F_ST", "DAS")) {
    values <- unlist(pairs[startsWith(names(pairs), paste0(statistic, "."))])
    labels <- strsplit(sub("^[^.]*[.]", "", names(values)), ".", fixed = TRUE)
    within <- vapply(labels, function(b) all(b %in% africa) || !any(b %in% africa),
                     logical(1))
    expect_identical(sum(within), 10L + 45L)
    expect_lt(mean(values[within]), mean(values[!within]), label = statistic)
  }
})
