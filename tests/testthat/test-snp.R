# SNP loci: the infinite-sites engine, the SNP statistics of simulated and
# observed data, their readers, and the engine against theory.

all_snp_groups <- c("snp", "deme", "pair", "sfs", "joint_sfs", "f3", "f4")

# Five demes, one site per locus, with gaps: deme C untyped at locus 2, one
# gene of D at locus 3, a monomorphic locus 4 and a locus that only a filter
# of 0.2 removes (locus 5: one copy of 14).
snp_fixture <- function() {
  rows <- list(
    list("A", 1, c(0, 1, 1, 0)), list("B", 1, c(1, 1, 1)), list("C", 1, c(0, 0)),
    list("D", 1, c(0, 1)), list("E", 1, c(1, 1, 0)),
    list("A", 2, c(0, 0, 0, 1)), list("B", 2, c(1, 0)), list("D", 2, c(1, 1, 1)),
    list("E", 2, c(0, 0)),
    list("A", 3, c(1, 1)), list("B", 3, c(0, 0, 0, 1)), list("C", 3, c(1, 0, 1)),
    list("D", 3, 1), list("E", 3, c(0, 1)),
    list("A", 4, c(0, 0)), list("B", 4, c(0, 0)), list("C", 4, c(0, 0)), list("D", 4, 0),
    list("E", 4, c(0, 0, 0)),
    list("A", 5, c(0, 0, 0)), list("B", 5, c(0, 0, 1)), list("C", 5, c(0, 0, 0)),
    list("D", 5, c(0, 0)), list("E", 5, c(0, 0, 0))
  )
  data.frame(deme = factor(unlist(lapply(rows, function(r) rep(r[[1]], length(r[[3]])))),
                           levels = c("A", "B", "C", "D", "E")),
             locus = unlist(lapply(rows, function(r) rep(r[[2]], length(r[[3]])))),
             allele = as.integer(unlist(lapply(rows, `[[`, 3))))
}

test_that("the SNP statistics of observed data match an independent reference", {
  genotypes <- snp_fixture()
  for (maf in c(0, 0.2)) {
    observed <- snp_stats(genotypes, statistics = all_snp_groups, maf = maf)
    expected <- snp_reference(genotypes, maf)
    expect_equal(unname(observed), unname(expected), tolerance = 1e-12,
                 label = sprintf("maf %g", maf))
  }
  observed <- snp_stats(genotypes, statistics = all_snp_groups)
  expect_equal(names(observed)[c(1, 10, 30, 31, 40, 60, 70)],
               c("tot_S", "S.A", "F_ST.A.B", "F_ST.A.C", "nei_D.A.B", "sfs_1", "jsfs_0_0.A.B"))
  expect_true(all(c("f3.A.B.C", "f3.E.C.D", "f4.A.B.C.D", "f4.A.C.B.D", "f4.B.E.C.D") %in%
                    names(observed)))
  expect_length(observed, 9 + 4 * 5 + 3 * 10 + 10 + 9 * 10 + 5 * 6 + 3 * 5)
  # the order of the help page, whatever the order the groups are asked in
  two <- snp_stats(genotypes, demes = c("A", "B"),
                   statistics = rev(setdiff(all_snp_groups, c("f3", "f4"))))
  expect_identical(names(two)[1:25], c(
    "tot_S", "avg_S", "tot_pi", "avg_pi", "tot_tajima_D", "het", "var_het",
    "prop_monomorphic", "F_ST", "S.A", "S.B", "pi.A", "pi.B", "het.A", "het.B",
    "tajima_D.A", "tajima_D.B", "F_ST.A.B", "nei_D.A.B", "dxy.A.B", "sfs_1", "sfs_2",
    "sfs_3", "sfs_4", "sfs_5"))
  expect_identical(grep("^jsfs", names(two), value = TRUE)[1:4],
                   c("jsfs_0_0.A.B", "jsfs_0_1.A.B", "jsfs_0_2.A.B", "jsfs_1_0.A.B"))
  # the filter removes locus 5 only
  expect_equal(snp_stats(genotypes, maf = 0.2)[["prop_monomorphic"]], 2 / 5)
  expect_equal(snp_stats(genotypes)[["prop_monomorphic"]], 1 / 5)
})

test_that("a pair's F_ST and distance are those of the data restricted to the pair, and alleles may be swapped", {
  genotypes <- snp_fixture()
  full <- snp_stats(genotypes, statistics = "pair")
  pair <- snp_stats(genotypes[genotypes$deme %in% c("B", "E"), ], statistics = c("snp", "pair"),
                    demes = c("B", "E"))
  expect_equal(full[["F_ST.B.E"]], pair[["F_ST"]])
  expect_equal(full[["nei_D.B.E"]], pair[["nei_D.B.E"]])
  swapped <- transform(genotypes, allele = 1L - allele)
  expect_equal(snp_stats(swapped, statistics = all_snp_groups),
               snp_stats(genotypes, statistics = all_snp_groups))
})

test_that("the engine's row is the SNP statistics of the genotypes it returns", {
  set.seed(27)
  sizes <- matrix(c(6, 4, 0, 8, 2, 6, 5, 0, 3, 4, 4, 4), nrow = 3)
  sizes <- sizes[, rep(1:4, 30)]
  prior <- data.frame(mutation = c(0.3, 2), migration = c(0.5, 3))
  # three sampled demes have no quadruple for f4
  three_deme_groups <- setdiff(all_snp_groups, "f4")
  for (snp in list(snp_settings(), snp_settings(maf = 0.1, monomorphic = "drop"))) {
    table <- simulate_island_model(prior, "snp", npop = 4, sample_size = sizes,
                                   statistics = three_deme_groups, genotypes = TRUE, snp = snp)
    genes <- attr(table, "genotypes")
    for (set in 1:2) {
      one <- genes[genes$set == set, ]
      observed <- snp_stats(data.frame(deme = factor(one$deme), locus = one$locus,
                                       allele = one$allele),
                            statistics = three_deme_groups, maf = snp$maf)
      expect_equal(unlist(table[set, names(observed)]), observed, tolerance = 1e-12)
    }
    if (snp$monomorphic == "drop") expect_equal(table$prop_monomorphic, c(0, 0))
  }
})

test_that("a run of SNP loci writes its prior, and no table of the nine statistics", {
  dir <- tempfile("snp-run-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  set.seed(30)
  simulate_island_model(data.frame(mutation = c(1, 2), migration = 1), "snp", 2,
                        sample_size = 4, nloci = 5, dir = dir)
  expect_equal(list.files(dir), "prior_val.in")
  expect_equal(length(readLines(file.path(dir, "prior_val.in"))), 2L)
})

test_that("one site per locus keeps a site that passes the filter, at the frequency the filter allows", {
  set.seed(28)
  table <- simulate_island_model(data.frame(mutation = 3, migration = 0), "snp", npop = 1,
                                 sample_size = 20, nloci = 3000, genotypes = TRUE,
                                 snp = snp_settings(maf = 0.15), statistics = c("snp", "sfs"))
  genes <- attr(table, "genotypes")
  carried <- tapply(genes$allele, genes$locus, sum)
  minor <- pmin(carried, 20 - carried)
  expect_true(all(minor == 0 | minor >= 3))
  expect_gt(mean(minor > 0), 0.5)
  expect_equal(unlist(table[1, c("sfs_1", "sfs_2")], use.names = FALSE), c(0, 0))
  expect_equal(table$prop_monomorphic, mean(minor == 0))
})

test_that("the settings of model snp are checked", {
  prior <- data.frame(mutation = 1, migration = 1)
  cases <- list(
    list(quote(simulate_island_model(prior, "snp", 2, sample_size = 4, nloci = 3,
                                     branch_length = "truncated")),
         "model \"snp\" places its mutations under the exact rule: leave out 'branch_length' or give \"exact\""),
    list(quote(simulate_island_model(prior, "snp", 2, sample_size = 4, nloci = 3, k_alleles = 4)),
         "'k_alleles' is a setting of model \"kam\" only"),
    list(quote(simulate_island_model(prior, "snp", 2, sample_size = 4, nloci = 3, size_stats = TRUE)),
         "'size_stats' has no meaning for model \"snp\""),
    list(quote(simulate_island_model(prior, "iam", 2, sample_size = 4, nloci = 3,
                                     snp = snp_settings())),
         "'snp' is a setting of model \"snp\" only"),
    list(quote(simulate_island_model(prior, "snp", 2, sample_size = 4, nloci = 3, snp = list())),
         "'snp' must be NULL or made by snp_settings()"),
    list(quote(simulate_island_model(prior, "snp", 2, sample_size = 4, nloci = 3,
                                     statistics = "size")),
         "under model \"snp\", 'statistics' must name one or more groups among \"snp\", \"deme\", \"pair\", \"sfs\", \"joint_sfs\", \"f3\", \"f4\", not \"size\""),
    list(quote(simulate_island_model(prior, "snp", 2, sample_size = 4, nloci = 3, genotypes = TRUE,
                                     snp = snp_settings(sites = "all"))),
         "the genotypes of model \"snp\" are given for one site per locus: use snp = snp_settings(sites = \"one\")"),
    list(quote(snp_settings(maf = 0.6)), "'maf' must be one number between 0 and 0.5"),
    list(quote(snp_settings(sites = "two")), "'sites' must be one of \"one\" or \"all\""),
    list(quote(snp_stats(data.frame(deme = 1, locus = 1, allele = 2L))),
         "locus 1 holds allele 2: SNP genotypes are coded 0 and 1 (one site per locus; multi-allelic sites are refused)")
  )
  for (case in cases) {
    condition <- tryCatch(eval(case[[1]]), tarnwick_error = identity)
    expect_s3_class(condition, "tarnwick_error")
    expect_equal(conditionMessage(condition), case[[2]])
  }
  # a row whose theta cannot make a polymorphic locus is refused by the engine
  expect_error(simulate_island_model(data.frame(mutation = 0, migration = 1), "snp", 2,
                                     sample_size = 4, nloci = 3,
                                     snp = snp_settings(monomorphic = "drop")),
               "stopped at row 1 of the prior", class = "tarnwick_error")
})

test_that("a VCF file and a genlight object give the long table of their SNPs", {
  skip_if_not_installed("vcfR")
  skip_if_not_installed("adegenet")
  vcf <- tempfile(fileext = ".vcf")
  on.exit(unlink(vcf))
  writeLines(c(
    "##fileformat=VCFv4.2",
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">",
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ti1\ti2\ti3\ti4",
    "c1\t10\tsnpA\tA\tG\t.\tPASS\t.\tGT\t0/1\t1|1\t./.\t0/0",
    "c1\t20\t.\tC\tT\t.\tPASS\t.\tGT\t0/0\t0/1\t1/1\t./."
  ), vcf)
  populations <- data.frame(individual = c("i1", "i2", "i3", "i4"),
                            population = c("north", "north", "south", "south"))
  genotypes <- snp_genotypes(vcf, populations)
  expect_equal(levels(genotypes$deme), c("north", "south"))
  expect_equal(levels(genotypes$locus), c("snpA", "c1_20"))
  counts <- table(genotypes$deme, genotypes$locus)
  expect_equal(as.vector(counts), c(4, 2, 4, 2))  # the missing genotypes hold no copy
  ones <- tapply(genotypes$allele, list(genotypes$deme, genotypes$locus), sum)
  expect_equal(as.vector(ones), c(3, 0, 1, 2))
  expect_equal(snp_stats(vcf, populations), snp_stats(genotypes))

  light <- methods::new("genlight", list(c(1L, 0L), c(2L, 1L), c(NA, 2L), c(0L, NA)),
                        ind.names = c("i1", "i2", "i3", "i4"), loc.names = c("snpA", "c1_20"),
                        ploidy = 2L)
  adegenet::pop(light) <- c("north", "north", "south", "south")
  from_light <- snp_genotypes(light)
  expect_equal(from_light[, c("deme", "locus", "allele")],
               genotypes[, c("deme", "locus", "allele")])

  snps <- adegenet::df2genind(data.frame(snpA = c("A/G", "G/G", NA, "A/A"),
                                         c1_20 = c("C/C", "C/T", "T/T", NA)),
                              sep = "/", ind.names = c("i1", "i2", "i3", "i4"),
                              pop = c("north", "north", "south", "south"))
  from_genind <- snp_genotypes(snps)
  expect_equal(from_genind[, c("deme", "locus", "allele")],
               genotypes[, c("deme", "locus", "allele")])
  three <- adegenet::df2genind(data.frame(x = c("A/G", "G/T")), sep = "/", pop = c("a", "b"))
  expect_error(snp_genotypes(three),
               "locus x of 'x' has 3 alleles (1 such loci): SNP loci have two alleles",
               fixed = TRUE, class = "tarnwick_error")

  # IDs given twice: every site is then named by CHROM_POS
  lines <- readLines(vcf)
  writeLines(sub("\t\\.\t", "\tsnpA\t", lines), vcf)
  expect_equal(levels(snp_genotypes(vcf, populations)$locus), c("c1_10", "c1_20"))
  writeLines(lines, vcf)

  # populations by name that miss some samples, or all of them, say which
  expect_warning(
    part <- snp_genotypes(vcf, populations[1:3, ]),
    "dropped 1 individual without a population: \"i4\"", fixed = TRUE, class = "tarnwick_warning"
  )
  expect_equal(as.vector(table(part$deme, part$locus)), c(4, 0, 4, 2))
  expect_error(snp_genotypes(vcf, data.frame(individual = 1:4, population = "north")),
               paste0("'populations' names none of the individuals of 'x' (\"i1\", \"i2\", ",
                      "\"i3\", \"i4\"); its column individual holds \"1\", \"2\", \"3\", \"4\""),
               fixed = TRUE, class = "tarnwick_error")

  # samples that share a name cannot be placed by name; in file order they can
  writeLines(sub("\ti2\t", "\ti1\t", lines), vcf)
  expect_error(snp_genotypes(vcf, populations),
               "'x' names sample i1 more than once: 'populations' cannot place such samples by name; rename them, or give one population per sample in the order of the file",
               fixed = TRUE, class = "tarnwick_error")
  in_order <- snp_genotypes(vcf, c("north", "north", "south", "south"))
  expect_equal(in_order[, c("deme", "locus", "allele")], genotypes[, c("deme", "locus", "allele")])
  writeLines(lines, vcf)

  # a multi-allelic site split into records of one position, without IDs
  writeLines(c(lines, "c1\t20\t.\tC\tG\t.\tPASS\t.\tGT\t0/0\t0/0\t0/1\t0/0"), vcf)
  expect_error(snp_genotypes(vcf, populations),
               "site c1_20 of 'x' is given by more than one record (1 such positions), as a multi-allelic site split into biallelic records is: SNP loci have two alleles; keep one record per position, or give the records IDs of their own",
               fixed = TRUE, class = "tarnwick_error")
  writeLines(lines, vcf)

  writeLines(c(readLines(vcf), "c1\t30\t.\tC\tT,G\t.\tPASS\t.\tGT\t0/2\t0/1\t1/1\t0/0"), vcf)
  expect_error(snp_genotypes(vcf, populations),
               "site c1_30 of 'x' is multi-allelic (1 such sites): SNP loci have two alleles; keep the biallelic sites with x[vcfR::is.biallelic(x), ]",
               fixed = TRUE, class = "tarnwick_error")
})

test_that("the columns of SNP statistics are known by their group", {
  columns <- names(snp_stats(snp_fixture(), statistics = all_snp_groups))
  groups <- Tarnwick:::statistic_group_of(columns)
  expect_equal(as.vector(table(groups)[c("snp", "deme", "pair", "sfs", "joint_sfs", "f3", "f4")]),
               c(9L, 20L, 30L, 10L, 90L, 30L, 15L))
  # a group's name stands for its columns
  expect_equal(Tarnwick:::expand_statistic_groups(c("sfs", "F_ST.A.B"), columns),
               c(paste0("sfs_", 1:10), "F_ST.A.B"))
  # without the pooled group, and its constant columns left out
  expect_equal(Tarnwick:::statistic_group_of(c("F_ST", "het.A", "F_ST.A.B", "sfs_2")),
               c("snp", "deme", "pair", "sfs"))
  # the microsatellite groups keep their own
  expect_equal(Tarnwick:::statistic_group_of(c("F_ST", "het.A", "F_ST.A.B", "het.A.B")),
               c("island", "deme", "pair", "pair"))
})

test_that("scenarios of SNP loci carry their settings into a predictive check", {
  skip_if_not_installed("abc")
  set.seed(29)
  snp <- snp_settings(maf = 0.1, monomorphic = "drop")
  scenarios <- list(
    few = list(model = "snp", npop = 3, sample_size = c(6, 6), nloci = 40, snp = snp,
               statistics = c("snp", "pair"), mutation = c(0.5, 2), migration = c(0.5, 5)),
    many = list(model = "snp", npop = 12, sample_size = c(6, 6), nloci = 40, snp = snp,
                statistics = c("snp", "pair"), mutation = c(0.5, 2), migration = c(0.5, 5)))
  table <- simulate_scenarios(scenarios, nsets = 60, progress = FALSE)
  expect_equal(names(table)[-(1:3)],
               c(Tarnwick:::snp_pooled_statistics, "F_ST.1.2", "nei_D.1.2", "dxy.1.2"))
  expect_true(all(table$prop_monomorphic == 0))
  observed <- unlist(table[1, -(1:3)])
  used <- c("avg_S", "tot_pi", "F_ST", "nei_D.1.2")
  input <- abc_input(table, observed, statistics = used, scenario = "few")
  fit <- abc::abc(input$target, input$param, input$sumstat, tol = 0.2, method = "rejection")
  check <- suppressWarnings(predictive_check(posterior_summary(fit, input), nsim = 20,
                                             statistics = used, progress = FALSE))
  expect_equal(check$table$statistic, used)
  expect_true(all(is.finite(check$table$p_value)))
})

test_that("a SNP table of simulate_island_model() gives its design, filter and groups to a predictive check", {
  skip_if_not_installed("abc")
  design <- island_design(snp_fixture())
  snp <- snp_settings(maf = 0.1)
  set.seed(31)
  table <- simulate_island_model(80, "snp", npop = 6, design = design, snp = snp,
                                 statistics = c("snp", "pair"), mutation = c(0.5, 3),
                                 migration = c(0.5, 5))
  expect_null(attr(table, "scenarios")[[1]]$k_alleles)
  observed <- unlist(table[1, -(1:2)])
  used <- c("avg_S", "tot_pi", "F_ST", "dxy.A.C")
  input <- suppressMessages(abc_input(table[-1, ], observed, statistics = used))
  fit <- abc::abc(input$target, input$param, input$sumstat, tol = 0.25, method = "rejection")
  set.seed(32)
  check <- suppressWarnings(predictive_check(posterior_summary(fit, input), nsim = 20,
                                             progress = FALSE))
  expect_identical(names(check$simulated), names(table))
  expect_identical(attr(check$simulated, "scenarios")[[1]][c("design", "snp")],
                   attr(table, "scenarios")[[1]][c("design", "snp")])
  expect_true(all(is.finite(check$table$p_value[check$table$statistic %in% used])))
})

test_that("VCF files that hold no genotypes to read are refused saying why", {
  skip_if_not_installed("vcfR")
  vcf <- tempfile(fileext = ".vcf")
  on.exit(unlink(vcf))
  header <- c("##fileformat=VCFv4.2",
              "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">",
              "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Depth\">")
  columns <- "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO"
  cases <- list(
    list(c(columns, "c1\t10\t.\tA\tG\t.\tPASS\t."),
         "'x' holds no samples (a VCF of sites only)"),
    list(c(paste0(columns, "\tFORMAT\ti1\ti2"), "c1\t10\t.\tA\tG\t.\tPASS\t.\tDP\t3\t4"),
         "'x' holds no genotypes (no GT field)"),
    list(c(paste0(columns, "\tFORMAT\ti1\ti2"), "c1\t10\t.\tA\tG\t.\tPASS\t.\tGT\t0/1\t1/1",
           "c1\t20\t.\tA\tG\t.\tPASS\t.\tGT:DP\t0/1:3\t0/x:4"),
         "site c1_20 of 'x' holds the genotype allele \"x\" (sample i2), not a number")
  )
  for (case in cases) {
    writeLines(c(header, case[[1]]), vcf)
    expect_error(snp_genotypes(vcf, c("a", "b")), case[[2]], fixed = TRUE,
                 class = "tarnwick_error")
  }
})

test_that("the genotypes of several simulated data sets are refused whole, and read one set at a time", {
  set.seed(33)
  prior <- data.frame(mutation = c(0.5, 2), migration = 1)
  for (model in c("snp", "smm")) {
    table <- simulate_island_model(prior, model, npop = 4, nsampled = 2, sample_size = 6,
                                   nloci = 20, genotypes = TRUE, progress = FALSE)
    genes <- attr(table, "genotypes")
    stats_of <- if (model == "snp") snp_stats else island_stats
    name <- if (model == "snp") "x" else "genotypes"
    expect_error(stats_of(genes),
                 sprintf(paste0("'%s' holds 2 data sets (column set, as the genotypes of a ",
                                "simulation hold them): give one, as in %s[%s$set == 1, ]"),
                         name, name, name),
                 fixed = TRUE, class = "tarnwick_error")
    second <- stats_of(genes[genes$set == 2, ])
    expect_equal(unlist(second), unlist(table[2, names(second)]), tolerance = 1e-12,
                 label = model)
  }
})
