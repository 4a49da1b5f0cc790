# make validate, SNP loci: Tarnwick's infinite-sites loci (simulate_island_model
# (model = "snp"), and simulate_demography(model = "snp") for a size change and
# a split) against scrm's (-t, infinite sites on its own genealogies; a peer
# simulator used here only as a reference). For each case the script
# reads scrm's haplotypes and computes, with its own code, per locus: the
# segregating sites S, the mean pairwise differences pi of the pooled sample
# and, with two demes, pi within the first deme and the differences d_xy
# between the two; for one SNP per locus it keeps one of scrm's sites that
# pass the filter (each with the same chance) and takes its minor-allele
# count. Tarnwick gives the same quantities per locus (one locus per data set)
# from its statistics and genotypes. Two-sample tests compare each pair of
# distributions: chi-square of homogeneity on counts (classes with few counts
# pooled), Kolmogorov-Smirnov otherwise (approximate under ties). Holm's
# adjustment is over the whole table, written to validate/SNP.md with the
# sizes and the seed.
#
#   R_LIBS=build/rlib Rscript validate/snp.R [--loci=N] [--seed=S]
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(sprintf("^--%s=", name), args, value = TRUE)
  if (length(hit) == 0L) default else sub("^--[^=]+=", "", hit[1])
}
loci <- as.integer(option("loci", "4000"))
seed <- as.integer(option("seed", "20261227"))
out_file <- option("out", file.path("validate", "SNP.md"))
suppressPackageStartupMessages(library(Tarnwick))
if (!nzchar(Sys.which("scrm"))) stop("scrm is needed: bash scripts/install-deps.sh validate")

cases <- list(
  "one deme, 10 genes, theta 2" = list(npop = 1L, sample = 10L, theta = 2, M = 0,
                                      sites = "all", maf = 0),
  "island of 5, 6 + 4 genes, theta 1, M 1" = list(npop = 5L, sample = c(6L, 4L), theta = 1,
                                                  M = 1, sites = "all", maf = 0),
  "island of 3, 8 + 8 genes, theta 3, M 0.5" = list(npop = 3L, sample = c(8L, 8L), theta = 3,
                                                    M = 0.5, sites = "all", maf = 0),
  "one SNP per locus, 20 genes, theta 1" = list(npop = 1L, sample = 20L, theta = 1, M = 0,
                                               sites = "one", maf = 0),
  "one SNP per locus, maf 0.1, island of 4, 10 + 10" = list(npop = 4L, sample = c(10L, 10L),
                                                             theta = 2, M = 2, sites = "one",
                                                             maf = 0.1),
  # Demographic models: time in 4N generations and sizes relative to N, as
  # scrm's -en and -ej take them.
  "expansion to size 4 at 0.3, 10 genes, theta 2" = list(
    npop = 1L, sample = c(A = 10L), theta = 2, M = 0, sites = "all", maf = 0,
    demography = demography(c(A = 1), events = size_change(0.3, "A", 4)),
    scrm = c("-en", 0.3, 1, 4)),
  "split at 0.3, B of size 0.5 into A, 6 + 6 genes, theta 1" = list(
    npop = 2L, sample = c(A = 6L, B = 6L), theta = 1, M = 0, sites = "all", maf = 0,
    demography = demography(c(A = 1, B = 0.5), events = merge_demes(0.3, "B", "A")),
    scrm = c("-I", 2, 6, 6, 0, "-n", 2, 0.5, "-ej", 0.3, 2, 1))
)

# scrm's loci: a list of 0/1 matrices, genes x sites (zero columns for none).
scrm_loci <- function(case) {
  genes <- sum(case$sample)
  structure <- if (!is.null(case$scrm)) {
    case$scrm
  } else if (case$npop > 1L) {
    c("-I", case$npop, case$sample, rep(0L, case$npop - length(case$sample)), case$M)
  }
  output <- system2("scrm", as.character(c(genes, loci, "-t", case$theta, structure,
                                          "-seed", sample.int(1e6, 3))), stdout = TRUE)
  starts <- which(output == "//")
  lapply(starts, function(at) {
    segsites <- as.integer(sub("segsites: ", "", output[at + 1L]))
    if (segsites == 0L) return(matrix(0L, genes, 0L))
    rows <- output[at + 2L + seq_len(genes)]
    matrix(as.integer(unlist(strsplit(rows, ""))), nrow = genes, byrow = TRUE)
  })
}

pairwise <- function(h) {
  n <- nrow(h)
  if (n < 2L || ncol(h) == 0L) return(0)
  x <- colSums(h)
  sum(2 * x * (n - x) / (n * (n - 1)))
}

scrm_quantities <- function(case) {
  first <- seq_len(case$sample[1])
  second <- if (length(case$sample) > 1L) case$sample[1] + seq_len(case$sample[2])
  genes <- sum(case$sample)
  t(vapply(scrm_loci(case), function(h) {
    if (case$sites == "one") {
      minor <- pmin(colSums(h), genes - colSums(h))
      passing <- which(minor >= 1 & minor >= case$maf * genes)
      kept <- if (length(passing) == 0L) 0 else minor[passing[sample.int(length(passing), 1L)]]
      return(c(minor = kept, S = 0, pi = 0, pi_1 = 0, dxy = 0))
    }
    dxy <- if (is.null(second) || ncol(h) == 0L) 0 else
      sum(colMeans(h[first, , drop = FALSE]) * (1 - colMeans(h[second, , drop = FALSE])) +
            colMeans(h[second, , drop = FALSE]) * (1 - colMeans(h[first, , drop = FALSE])))
    c(minor = 0, S = ncol(h), pi = pairwise(h), pi_1 = pairwise(h[first, , drop = FALSE]),
      dxy = dxy)
  }, numeric(5)))
}

tarnwick_quantities <- function(case) {
  groups <- if (length(case$sample) > 1L) c("snp", "deme", "pair") else "snp"
  snp <- snp_settings(sites = case$sites, maf = case$maf)
  table <- if (is.null(case$demography)) {
    simulate_island_model(data.frame(mutation = rep(case$theta, loci), migration = case$M),
                          "snp", npop = case$npop, sample_size = case$sample, nloci = 1L,
                          snp = snp, statistics = groups, genotypes = case$sites == "one",
                          progress = FALSE)
  } else {
    simulate_demography(data.frame(mutation = rep(case$theta, loci)), case$demography, "snp",
                        sample_size = case$sample, nloci = 1L, snp = snp, statistics = groups,
                        genotypes = case$sites == "one", progress = FALSE)
  }
  # The island's demes are numbered, a model's named: by number here.
  for (i in seq_along(names(case$sample))) {
    names(table) <- gsub(sprintf("\\.%s(\\.|$)", names(case$sample)[i]), sprintf(".%d\\1", i),
                         names(table))
  }
  genes <- sum(case$sample)
  minor <- if (case$sites == "one") {
    g <- attr(table, "genotypes")
    carried <- tapply(g$allele, g$set, sum)
    as.numeric(pmin(carried, genes - carried))
  } else {
    rep(0, loci)
  }
  two <- length(case$sample) > 1L
  cbind(minor = minor, S = table$tot_S, pi = table$tot_pi,
        pi_1 = if (two) table$pi.1 else 0, dxy = if (two) table$dxy.1.2 else 0)
}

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

set.seed(seed)
rows <- list()
for (name in names(cases)) {
  case <- cases[[name]]
  ours <- tarnwick_quantities(case)
  theirs <- scrm_quantities(case)
  wanted <- if (case$sites == "one") "minor" else
    c("S", "pi", if (length(case$sample) > 1L) c("pi_1", "dxy"))
  for (q in wanted) {
    counts <- q %in% c("minor", "S")
    rows[[length(rows) + 1L]] <- data.frame(
      case = name, quantity = q, tarnwick_mean = mean(ours[, q]), scrm_mean = mean(theirs[, q]),
      test = if (counts) "chi-square" else "Kolmogorov-Smirnov",
      p = if (counts) chisq_p(ours[, q], theirs[, q]) else
        suppressWarnings(stats::ks.test(ours[, q], theirs[, q])$p.value))
  }
}
table <- do.call(rbind, rows)
table$p_holm <- stats::p.adjust(table$p, "holm")
print(table, digits = 4)

scrm_version <- tryCatch(system2("dpkg-query", c("-W", "-f", shQuote("${Version}"), "scrm"),
                                 stdout = TRUE), error = function(e) "unknown")
commit <- tryCatch(system2("git", c("rev-parse", "--short", "HEAD"), stdout = TRUE),
                   error = function(e) "unknown")
lines <- c(
  "# SNP loci against scrm",
  "",
  "Written by `make validate` (validate/snp.R), not part of `make test`. For each case,",
  "Tarnwick's infinite-sites loci (model \"snp\") and scrm's (`-t`) give per locus the",
  "segregating sites S, the pooled pi and, with two demes, pi of the first deme and d_xy",
  "(scrm's computed by the script's own code), or for one SNP per locus the minor-allele",
  "count of the kept site (scrm's site chosen by the script among those passing the",
  "filter). Chi-square of homogeneity on counts, Kolmogorov-Smirnov otherwise; Holm's",
  "adjustment over the whole table.",
  "",
  sprintf("Run %s UTC, commit %s, scrm %s: %d loci per case and program, seed %d.",
          format(Sys.time(), "%Y-%m-%d %H:%M", tz = "UTC"), commit, scrm_version, loci, seed),
  "",
  "| case | quantity | Tarnwick mean | scrm mean | test | p | Holm p |",
  "| --- | --- | --- | --- | --- | --- | --- |",
  sprintf("| %s | %s | %.4f | %.4f | %s | %.3g | %.3g |", table$case, table$quantity,
          table$tarnwick_mean, table$scrm_mean, table$test, table$p, table$p_holm),
  "",
  sprintf("Smallest Holm-adjusted p-value: %.3g (%s, %s).", min(table$p_holm),
          table$case[which.min(table$p_holm)], table$quantity[which.min(table$p_holm)])
)
writeLines(lines, out_file)
