# make validate: the genealogies of simulate_demography() against scrm's,
# model element by model element. scrm (a peer simulator, used here only as
# a reference) writes its genealogies (-T); this script places stepwise
# mutations on them with its own code (Poisson(theta x length) steps of +-1
# per branch) and computes, with its own code, three statistics of each
# genealogy's sample: the number of alleles, the gene diversity and the
# variance of allele size, pooled over the sample. Tarnwick's genotypes of
# the same model (one locus per data set) give the same three statistics by
# the same code. For each element and statistic a two-sample test compares
# the two distributions: a chi-square test of homogeneity on the number of
# alleles (classes with few counts pooled), Kolmogorov-Smirnov on the other
# two (approximate p-values, conservative under ties). The p-values are
# adjusted by Holm's method over the whole table, which is written to
# validate/DEMOGRAPHY.md with the sizes and the seed.
#
#   R_LIBS=build/rlib Rscript validate/demography.R [--loci=N] [--seed=S]
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(sprintf("^--%s=", name), args, value = TRUE)
  if (length(hit) == 0L) default else sub("^--[^=]+=", "", hit[1])
}
loci <- as.integer(option("loci", "40000"))
seed <- as.integer(option("seed", "20261225"))
out_file <- option("out", file.path("validate", "DEMOGRAPHY.md"))
theta <- 1
suppressPackageStartupMessages(library(Tarnwick))
if (!nzchar(Sys.which("scrm"))) stop("scrm is needed: bash scripts/install-deps.sh validate")

# scrm has no linear epochs: deme `deme`'s size 1 - rate t from `from` to
# `to` as `steps` epochs of constant size, each the size whose coalescence
# rate integrates over the epoch to that of the linear size, so the law
# differs from the linear one only within epochs of (to - from) / steps.
linear_as_steps <- function(deme, rate, from, to, steps = 100L) {
  edges <- seq(from, to, length.out = steps + 1L)
  a <- edges[-length(edges)]
  b <- edges[-1]
  sizes <- (b - a) * rate / log((1 - rate * a) / (1 - rate * b))
  paste(sprintf("-en %.17g %d %.17g", a, deme, sizes), collapse = " ")
}

# Each element: the model, the sample by sampled deme, and scrm's options
# for the same model (deme i of scrm is the i-th deme of the model).
elements <- list(
  "island (5 demes, M 1)" = list(
    model = demography(setNames(rep(1, 5), paste0("d", 1:5)), sampled = c("d1", "d2"),
                       migration = island_migration(1)),
    sample = c(d1 = 6L, d2 = 4L), scrm = "-I 5 6 4 0 0 0 1"),
  "sizes of their own (0.3, 2)" = list(
    model = demography(c(A = 0.3, B = 2), migration = island_migration(2)),
    sample = c(A = 5L, B = 5L), scrm = "-I 2 5 5 2 -n 1 0.3 -n 2 2"),
  "ring of 6, M 2" = list(
    model = demography(setNames(rep(1, 6), paste0("d", 1:6)), sampled = c("d1", "d4"),
                       migration = stepping_stone(2)),
    sample = c(d1 = 5L, d4 = 5L),
    scrm = paste("-I 6 5 0 0 5 0 0", paste(sprintf("-m %d %d 1 -m %d %d 1", 1:6, c(2:6, 1),
                                                    1:6, c(6, 1:5)), collapse = " "))),
  "line of 4, M 2" = list(
    model = demography(setNames(rep(1, 4), paste0("d", 1:4)), sampled = c("d1", "d4"),
                       migration = stepping_stone(2, "line")),
    sample = c(d1 = 5L, d4 = 5L),
    scrm = "-I 4 5 0 0 5 -m 1 2 2 -m 2 1 1 -m 2 3 1 -m 3 2 1 -m 3 4 1 -m 4 3 2"),
  "3 x 3 torus, M 2" = list(
    model = demography(setNames(rep(1, 9), paste0("d", 1:9)), sampled = c("d1", "d5"),
                       migration = stepping_stone(2, c(3, 3))),
    sample = c(d1 = 5L, d5 = 5L),
    scrm = {
      id <- function(r, c) (r %% 3) * 3 + (c %% 3) + 1
      pairs <- character()
      for (r in 0:2) for (c in 0:2) for (to in c(id(r - 1, c), id(r + 1, c), id(r, c - 1),
                                                 id(r, c + 1))) {
        pairs <- c(pairs, sprintf("-m %d %d 0.5", id(r, c), to))
      }
      paste("-I 9 5 0 0 0 5 0 0 0 0", paste(pairs, collapse = " "))
    }),
  "asymmetric matrix" = list(
    model = demography(c(A = 1, B = 1, C = 1), sampled = c("A", "C"),
                       migration = rbind(c(0, 2, 0), c(0.5, 0, 1), c(0, 3, 0))),
    sample = c(A = 5L, C = 5L), scrm = "-I 3 5 0 5 -m 1 2 2 -m 2 1 0.5 -m 2 3 1 -m 3 2 3"),
  "size change (0.1 from 0.2)" = list(
    model = demography(c(A = 1), events = size_change(0.2, "A", 0.1)),
    sample = c(A = 10L), scrm = "-en 0.2 1 0.1"),
  "growth (rate 3 from 0, size 1 from 0.5)" = list(
    model = demography(c(A = 1), events = list(growth(0, "A", 3),
                                               size_change(0.5, "A", exp(-1.5)))),
    sample = c(A = 10L), scrm = sprintf("-G 3 -eN 0.5 %.17g", exp(-1.5))),
  "merge (split at 0.4)" = list(
    model = demography(c(A = 1, B = 1), events = merge_demes(0.4, "B", "A")),
    sample = c(A = 5L, B = 5L), scrm = "-I 2 5 5 0 -ej 0.4 2 1"),
  "admixture (0.3 at 0.1, merge at 0.5)" = list(
    model = demography(c(A = 1, B = 1), sampled = "A",
                       events = list(admixture(0.1, "A", "B", 0.3), merge_demes(0.5, "B", "A"))),
    sample = c(A = 10L), scrm = "-I 2 10 0 0 -eps 0.1 1 2 0.7 -ej 0.5 2 1"),
  "migration change (M 0.2 to 5 at 0.3)" = list(
    model = demography(c(A = 1, B = 1), migration = island_migration(0.2),
                       events = migration_change(0.3, island_migration(5))),
    sample = c(A = 5L, B = 5L), scrm = "-I 2 5 5 0.2 -eM 0.3 5"),
  "linear growth (rate 1.5 from 0 to 0.5, two demes, M 1)" = list(
    model = demography(c(A = 1, B = 1), migration = island_migration(1),
                       events = list(linear_growth(0, "A", 1.5), size_change(0.5, "A", 0.25))),
    sample = c(A = 8L, B = 2L),
    scrm = paste("-I 2 8 2 1", linear_as_steps(1, 1.5, 0, 0.5), "-en 0.5 1 0.25"))
)

# The power of the comparison: scrm under a model that is wrong by a little
# (one value of the element changed) against Tarnwick's genealogies of the
# element itself. The tests should reject these.
perturbed <- list(
  list(element = "ring of 6, M 2", change = "M 1.6 instead of 2",
       scrm = paste("-I 6 5 0 0 5 0 0", paste(sprintf("-m %d %d 0.8 -m %d %d 0.8", 1:6,
                                                       c(2:6, 1), 1:6, c(6, 1:5)),
                                               collapse = " "))),
  list(element = "size change (0.1 from 0.2)", change = "size 0.15 instead of 0.1",
       scrm = "-en 0.2 1 0.15"),
  list(element = "merge (split at 0.4)", change = "split at 0.5 instead of 0.4",
       scrm = "-I 2 5 5 0 -ej 0.5 2 1"),
  list(element = "admixture (0.3 at 0.1, merge at 0.5)", change = "proportion 0.45 instead of 0.3",
       scrm = "-I 2 10 0 0 -eps 0.1 1 2 0.55 -ej 0.5 2 1"),
  list(element = "linear growth (rate 1.5 from 0 to 0.5, two demes, M 1)",
       change = "rate 1.2 instead of 1.5",
       scrm = paste("-I 2 8 2 1", linear_as_steps(1, 1.2, 0, 0.5), "-en 0.5 1 0.25"))
)

# Genealogies of scrm in Newick: a node's children, branch lengths to its
# parent, tips numbered 1 ... n.
parse_newick <- function(text, n) {
  tokens <- regmatches(text, gregexpr("\\(|\\)|,|;|[0-9]+|:[-0-9.eE+]+", text))[[1]]
  parent <- integer(0)
  length <- numeric(0)
  is_tip <- logical(0)
  label <- integer(0)
  stack <- integer(0)
  last <- NA_integer_
  new_node <- function(tip, tip_label) {
    parent <<- c(parent, if (length(stack) > 0L) stack[length(stack)] else 0L)
    length <<- c(length, 0)
    is_tip <<- c(is_tip, tip)
    label <<- c(label, tip_label)
    length(parent)
  }
  for (token in tokens) {
    if (token == "(") {
      node <- new_node(FALSE, NA_integer_)
      stack <- c(stack, node)
    } else if (token == ")") {
      last <- stack[length(stack)]
      stack <- stack[-length(stack)]
    } else if (startsWith(token, ":")) {
      length[last] <- as.numeric(substring(token, 2))
    } else if (grepl("^[0-9]+$", token)) {
      last <- new_node(TRUE, as.integer(token))
    }
  }
  list(parent = parent, length = length, tip = is_tip, label = label)
}

# Stepwise alleles of the tips, from the root (0) down: nodes come in
# preorder, so every parent is set before its children.
place_mutations <- function(tree) {
  allele <- integer(length(tree$parent))
  for (i in seq_along(tree$parent)) {
    if (tree$parent[i] == 0L) next
    steps <- stats::rpois(1L, theta * tree$length[i])
    walk <- if (steps > 0L) sum(sample(c(-1L, 1L), steps, replace = TRUE)) else 0L
    allele[i] <- allele[tree$parent[i]] + walk
  }
  tips <- which(tree$tip)
  allele[tips][order(tree$label[tips])]
}

statistics_of <- function(alleles) {
  n <- length(alleles)
  p <- table(alleles) / n
  c(alleles = length(p), diversity = n / (n - 1) * (1 - sum(p^2)), variance = stats::var(alleles))
}

scrm_statistics <- function(element) {
  genes <- sum(element$sample)
  arguments <- c(genes, loci, strsplit(element$scrm, " ")[[1]], "-T", "-seed",
                 sample.int(1e6, 3))
  output <- system2("scrm", as.character(arguments), stdout = TRUE)
  trees <- grep("^\\(", output, value = TRUE)
  t(vapply(trees, function(tree) statistics_of(place_mutations(parse_newick(tree, genes))),
           numeric(3), USE.NAMES = FALSE))
}

tarnwick_statistics <- function(element) {
  table <- simulate_demography(data.frame(mutation = rep(theta, loci)), element$model, "smm",
                               sample_size = element$sample, nloci = 1L, progress = FALSE,
                               genotypes = TRUE)
  genotypes <- attr(table, "genotypes")
  t(vapply(split(genotypes$allele, genotypes$set), statistics_of, numeric(3),
           USE.NAMES = FALSE))
}

# Classes of the number of alleles, the rare ones pooled so that every
# expected count is at least 5.
chisq_p <- function(a, b) {
  levels <- sort(unique(c(a, b)))
  counts <- rbind(table(factor(a, levels)), table(factor(b, levels)))
  while (ncol(counts) > 2L) {
    expected <- outer(rowSums(counts), colSums(counts)) / sum(counts)
    low <- which(apply(expected, 2, min) < 5)
    if (length(low) == 0L) break
    j <- low[1]
    k <- if (j == ncol(counts)) j - 1L else j + 1L
    counts[, k] <- counts[, k] + counts[, j]
    counts <- counts[, -j, drop = FALSE]
  }
  suppressWarnings(stats::chisq.test(counts)$p.value)
}

compare_statistics <- function(ours, theirs) {
  data.frame(
    statistic = c("alleles", "diversity", "variance"),
    tarnwick_mean = colMeans(ours), scrm_mean = colMeans(theirs),
    test = c("chi-square", "Kolmogorov-Smirnov", "Kolmogorov-Smirnov"),
    p = c(chisq_p(ours[, 1], theirs[, 1]),
          suppressWarnings(stats::ks.test(ours[, 2], theirs[, 2])$p.value),
          suppressWarnings(stats::ks.test(ours[, 3], theirs[, 3])$p.value)))
}

set.seed(seed)
rows <- list()
kept <- list()
for (name in names(elements)) {
  element <- elements[[name]]
  ours <- tarnwick_statistics(element)
  kept[[name]] <- ours
  theirs <- scrm_statistics(element)
  rows[[length(rows) + 1L]] <- cbind(element = name, compare_statistics(ours, theirs))
}
table <- do.call(rbind, rows)
table$p_holm <- stats::p.adjust(table$p, "holm")
rownames(table) <- NULL
print(table, digits = 4)

power_rows <- lapply(perturbed, function(case) {
  wrong <- elements[[case$element]]
  wrong$scrm <- case$scrm
  cbind(element = case$element, change = case$change,
        compare_statistics(kept[[case$element]], scrm_statistics(wrong)))
})
power <- do.call(rbind, power_rows)
rownames(power) <- NULL
print(power, digits = 4)

scrm_version <- tryCatch(system2("dpkg-query", c("-W", "-f", shQuote("${Version}"), "scrm"),
                                 stdout = TRUE), error = function(e) "unknown")
commit <- tryCatch(system2("git", c("rev-parse", "--short", "HEAD"), stdout = TRUE),
                   error = function(e) "unknown")
lines <- c(
  "# Demographic models against scrm",
  "",
  "Written by `make validate` (validate/demography.R), not part of `make test`. For every",
  "model element, Tarnwick's genealogies (through simulate_demography(), stepwise model)",
  "and scrm's (`-T`, with stepwise mutations placed by the script's own code) give the",
  "number of alleles, the gene diversity and the variance of allele size of each sample;",
  "the two distributions are compared by a chi-square test of homogeneity (alleles) and",
  "Kolmogorov-Smirnov (the others). Holm's adjustment is over the whole table.",
  "",
  sprintf("Run %s UTC, commit %s, scrm %s: %d genealogies per element and program, theta %g, seed %d.",
          format(Sys.time(), "%Y-%m-%d %H:%M", tz = "UTC"), commit, scrm_version, loci, theta,
          seed),
  "",
  "| element | statistic | Tarnwick mean | scrm mean | test | p | Holm p |",
  "| --- | --- | --- | --- | --- | --- | --- |",
  sprintf("| %s | %s | %.4f | %.4f | %s | %.3g | %.3g |", table$element, table$statistic,
          table$tarnwick_mean, table$scrm_mean, table$test, table$p, table$p_holm),
  "",
  sprintf("Smallest Holm-adjusted p-value: %.3g (%s, %s).", min(table$p_holm),
          table$element[which.min(table$p_holm)], table$statistic[which.min(table$p_holm)]),
  "",
  "## Power: scrm under a model changed a little",
  "",
  "The same genealogies of Tarnwick (of the element as above) against scrm's of the element",
  "with one value changed; these the tests should reject, and they show the size of error",
  "that the table above would have caught.",
  "",
  "| element | changed in scrm | statistic | Tarnwick mean | scrm mean | test | p |",
  "| --- | --- | --- | --- | --- | --- | --- |",
  sprintf("| %s | %s | %s | %.4f | %.4f | %s | %.3g |", power$element, power$change,
          power$statistic, power$tarnwick_mean, power$scrm_mean, power$test, power$p),
  "",
  sprintf("Largest p-value among the smallest of each change: %.3g.",
          max(tapply(power$p, power$change, min)))
)
writeLines(lines, out_file)
