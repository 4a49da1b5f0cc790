# SNP loci under a demographic model: simulate_demography(model = "snp"), its
# scenarios, its refusals, and its pairwise differences against the
# two-lineage expectations of a size change and of a split.

test_that("a plain island through demography() gives simulate_island_model()'s SNP table", {
  prior <- data.frame(mutation = c(0.5, 2, 6), migration = c(0.2, 1, 4))
  sizes <- matrix(c(4L, 0L, 3L, 2L, 5L, 1L, 0L, 6L, 3L), nrow = 3)  # gaps included
  named <- sizes
  rownames(named) <- c("p1", "p2", "p3")
  cases <- list(
    list(snp = snp_settings(), genotypes = TRUE, extra = list()),
    list(snp = snp_settings(sites = "all"), genotypes = FALSE, extra = list(rate_shape = 2)),
    list(snp = snp_settings(maf = 0.2, monomorphic = "drop"), genotypes = TRUE, extra = list())
  )
  groups <- c("snp", "deme", "pair", "sfs", "joint_sfs", "f3")
  for (case in cases) {
    set.seed(52)
    island <- do.call(simulate_island_model, c(list(prior, "snp", npop = 4L, nsampled = 3L,
                                                   sample_size = sizes, progress = FALSE,
                                                   genotypes = case$genotypes, snp = case$snp,
                                                   statistics = groups), case$extra))
    set.seed(52)
    model <- demography(sizes = c(p1 = 1, p2 = 1, p3 = 1, p4 = 1),
                        sampled = c("p1", "p2", "p3"), migration = island_migration("migration"))
    table <- do.call(simulate_demography, c(list(prior, model, "snp", sample_size = named,
                                                progress = FALSE, genotypes = case$genotypes,
                                                snp = case$snp, statistics = groups),
                                           case$extra))
    label <- paste(case$snp$sites, case$snp$monomorphic)
    # The island's demes are numbered, the model's named: the columns say so.
    expect_identical(gsub("\\.p([0-9])", ".\\1", names(table)), names(island), info = label)
    expect_true("dxy.p1.p3" %in% names(table), info = label)
    names(table) <- names(island)
    attr(table, "scenarios") <- NULL
    attr(island, "scenarios") <- NULL
    expect_identical(table, island, info = label)
  }
})

# Two genes of one deme pair at rate 2 / size (time in units of 4N
# generations) and each lineage mutates at rate theta, so the mean pairwise
# differences are 2 theta E[T]:
#   a size change to s at time t in a deme of size 1:
#     E[T] = (1 - exp(-2t)) / 2 + exp(-2t) s / 2;
#   deme B (size b) merged into A (size a) at time t, no migration:
#     within B: E[T] = (b / 2)(1 - exp(-2t / b)) + exp(-2t / b) a / 2,
#     within A: a / 2, between A and B: t + a / 2;
#   Hudson's F_ST = 1 - mean(pi within) / d_xy, as a ratio of expectations.
# One locus of every site per row, so the rows are independent; the standard
# errors come from the sample (delta method for the ratio), and the sizes
# make a 10% error at least 7 of them (expect_near_theory checks it).
test_that("pairwise differences under a size change and a split follow the two-lineage chain", {
  native_seed(2731)
  theta <- 1
  t <- 0.3
  s <- 4
  expansion <- demography(c(A = 1), events = size_change(t, "A", s))
  one <- simulate_demography(data.frame(mutation = rep(theta, 6000)), expansion, "snp",
                             sample_size = c(A = 8), nloci = 1, progress = FALSE,
                             snp = snp_settings(sites = "all"))
  expect_mean_theory(one$tot_pi, 2 * theta * ((1 - exp(-2 * t)) / 2 + exp(-2 * t) * s / 2),
                     "pi after an expansion")

  a <- 1
  b <- 0.5
  split <- demography(c(A = a, B = b), events = merge_demes(t, "B", "A"))
  table <- simulate_demography(data.frame(mutation = rep(theta, 20000)), split, "snp",
                               sample_size = c(A = 6, B = 6), nloci = 1, progress = FALSE,
                               snp = snp_settings(sites = "all"),
                               statistics = c("snp", "deme", "pair"))
  within_a <- a / 2
  within_b <- (b / 2) * (1 - exp(-2 * t / b)) + exp(-2 * t / b) * a / 2
  between <- t + a / 2
  expect_mean_theory(table$pi.A, 2 * theta * within_a, "pi within the ancestral deme")
  expect_mean_theory(table$pi.B, 2 * theta * within_b, "pi within the deme that merges")
  expect_mean_theory(table$dxy.A.B, 2 * theta * between, "d_xy between the two")

  within <- (table$pi.A + table$pi.B) / 2
  ratio <- mean(within) / mean(table$dxy.A.B)
  standard_error <- stats::sd(within - ratio * table$dxy.A.B) /
    (sqrt(nrow(table)) * mean(table$dxy.A.B))
  expect_near_theory(1 - ratio, standard_error, 1 - (within_a + within_b) / 2 / between,
                     "Hudson's F_ST", sprintf("split at %g, sizes %g and %g", t, a, b))
})

test_that("scenarios of a demography with SNP loci share one table with an island of SNPs", {
  split <- demography(c(A = 1, B = 1), events = merge_demes("t", "B", "A"))
  scenarios <- list(
    island = list(model = "snp", npop = 4, nsampled = 2, sample_size = 6, nloci = 30,
                  statistics = c("snp", "pair"), mutation = c(0.5, 2), migration = c(0.5, 4)),
    split = list(model = "snp", demography = split, sample_size = c(A = 6, B = 6), nloci = 30,
                 statistics = c("snp", "pair"), snp = snp_settings(maf = 0.1),
                 mutation = c(0.5, 2), t = c(0.1, 1))
  )
  set.seed(73)
  table <- simulate_scenarios(scenarios, 4, progress = FALSE)
  expect_identical(as.vector(table(table$scenario)), c(4L, 4L))
  expect_true(all(c("t", "tot_S", "F_ST.1.2", "F_ST.A.B") %in% names(table)))
  expect_true(all(is.na(table$F_ST.A.B[table$scenario == "island"])))
  expect_true(all(!is.na(table$F_ST.A.B[table$scenario == "split"])))
  # The split's rows are those of its own call, on the same stream.
  set.seed(73)
  simulate_island_model(4, "snp", npop = 4, nsampled = 2, sample_size = 6, nloci = 30,
                        progress = FALSE, statistics = c("snp", "pair"),
                        mutation = c(0.5, 2), migration = c(0.5, 4))
  alone <- simulate_demography(4, split, "snp", sample_size = c(A = 6, B = 6), nloci = 30,
                               progress = FALSE, statistics = c("snp", "pair"),
                               snp = snp_settings(maf = 0.1), mutation = c(0.5, 2),
                               t = c(0.1, 1))
  rows <- table[table$scenario == "split", names(alone)]
  rownames(rows) <- NULL
  expect_equal(as.data.frame(rows), as.data.frame(alone), ignore_attr = TRUE)
})

test_that("SNP settings under a demography are refused as for the island, before anything runs", {
  split <- demography(c(A = 1, B = 1), events = merge_demes(0.5, "B", "A"))
  run <- function(..., prior = data.frame(mutation = 1)) {
    simulate_demography(prior, split, sample_size = c(A = 4, B = 4), nloci = 3,
                        progress = FALSE, ...)
  }
  cases <- list(
    list(list(model = "smm", snp = snp_settings()), "'snp' is a setting of model \"snp\" only"),
    list(list(model = "snp", snp = list(sites = "one")),
         "'snp' must be NULL or made by snp_settings()"),
    list(list(model = "snp", k_alleles = 4L), "'k_alleles' is a setting of model \"kam\" only"),
    list(list(model = "snp", branch_length = "truncated"),
         "model \"snp\" places its mutations under the exact rule: leave out 'branch_length' or give \"exact\""),
    list(list(model = "snp", size_stats = TRUE), "'size_stats' has no meaning for model \"snp\""),
    list(list(model = "snp", genotypes = TRUE, snp = snp_settings(sites = "all")),
         "the genotypes of model \"snp\" are given for one site per locus: use snp = snp_settings(sites = \"one\")"),
    list(list(model = "snp", statistics = "spread"),
         "under model \"snp\", 'statistics' must name one or more groups among \"snp\", \"deme\", \"pair\", \"sfs\", \"joint_sfs\", \"f3\", \"f4\""),
    list(list(model = "sn"),
         "'model' must be one of \"iam\", \"kam\", \"smm\", \"gsm\" or \"snp\"")
  )
  for (case in cases) {
    set.seed(5)
    before <- .Random.seed
    expect_error(do.call(run, case[[1]]), case[[2]], fixed = TRUE, class = "tarnwick_error")
    expect_identical(.Random.seed, before)
  }
  # A row that cannot hold a site is named, with the rows before it.
  failed <- tryCatch(run(model = "snp", snp = snp_settings(monomorphic = "drop"),
                         prior = data.frame(mutation = c(1, 0))),
                     tarnwick_error = function(e) e)
  expect_match(conditionMessage(failed), "the simulation stopped at row 2 of the prior: ",
               fixed = TRUE)
  expect_identical(nrow(failed$partial), 1L)
})

test_that("a SNP table of a demography writes its prior file and no sim_stats.out", {
  split <- demography(c(A = 1, B = 1), events = merge_demes("t", "B", "A"))
  dir <- tempfile()
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  table <- simulate_demography(data.frame(mutation = c(1, 2), t = c(0.25, 0.5)), split, "snp",
                               sample_size = c(A = 4, B = 4), nloci = 5, progress = FALSE,
                               dir = dir)
  expect_identical(sort(list.files(dir)), "prior_val.in")
  expect_identical(readLines(file.path(dir, "prior_val.in")), c("1 0.25", "2 0.5"))
  expect_identical(nrow(table), 2L)
})

test_that("a predictive check of a SNP demography table simulates the groups of the table", {
  skip_if_not_installed("abc")
  split <- demography(c(A = 1, B = 1), events = merge_demes("t", "B", "A"))
  set.seed(3)
  table <- simulate_demography(300, split, "snp", sample_size = c(A = 6, B = 6), nloci = 50,
                               progress = FALSE, statistics = c("snp", "pair"),
                               mutation = c(0.5, 2), t = c(0.1, 1))
  observed <- simulate_demography(data.frame(mutation = 1, t = 0.5), split, "snp",
                                  sample_size = c(A = 6, B = 6), nloci = 50, progress = FALSE,
                                  statistics = c("snp", "pair"))
  input <- suppressMessages(abc_input(table, observed))
  fit <- abc::abc(input$target, input$param, input$sumstat, tol = 0.1, method = "rejection")
  check <- predictive_check(posterior_summary(fit, input), nsim = 50, progress = FALSE,
                            alpha = 0.5)
  # The pair columns were asked for, so they are simulated and checked too.
  expect_true(all(c("F_ST.A.B", "nei_D.A.B", "dxy.A.B") %in% names(check$simulated)))
})
