# A plain reference for the deme, pair and spread groups of statistics,
# written from their definitions with R's own mean(), var(), sd() and
# comparisons of gene copies, not from the library's formulas: gene
# diversity as the share of pairs of distinct copies that differ, the
# shared-allele distance as the share of (A, B) pairs of copies that differ,
# F_ST from the textbook mean squares of Weir and Cockerham for haploid
# samples.
#
# A sample is a list of loci, each a named list of the demes typed there
# (label -> allele values); `demes` gives the design's labels in order.

group_ref_diversity <- function(x) {
  n <- length(x)
  1 - (sum(outer(x, x, "==")) - n) / (n * (n - 1))
}

# The variance with divisor n - 1, which for one copy is 0 / 0.
group_ref_variance <- function(x) if (length(x) < 2L) NaN else stats::var(x)

group_ref_fst_terms <- function(samples) {
  n <- lengths(samples)
  total <- sum(n)
  r <- length(samples)
  n_c <- (total - sum(n^2) / total) / (r - 1)
  msp <- 0
  msw <- 0
  for (allele in unique(unlist(samples))) {
    p <- vapply(samples, function(x) mean(x == allele), numeric(1))
    p_bar <- sum(n * p) / total
    msp <- msp + sum(n * (p - p_bar)^2) / (r - 1)
    msw <- msw + sum(n * p * (1 - p)) / (total - r)
  }
  c(num = msp - msw, den = msp + (n_c - 1) * msw)
}

group_ref_deme <- function(loci, label) {
  typed <- Filter(Negate(is.null), lapply(loci, `[[`, label))
  c(nb_all = mean(vapply(typed, function(x) length(unique(x)), numeric(1))),
    het = mean(vapply(typed, group_ref_diversity, numeric(1))),
    var_sze = mean(vapply(typed, group_ref_variance, numeric(1))),
    m_ratio = mean(vapply(typed, function(x) length(unique(x)) / (diff(range(x)) + 1),
                          numeric(1))))
}

group_ref_pair <- function(loci, a, b) {
  both <- Filter(function(locus) !is.null(locus[[a]]) && !is.null(locus[[b]]), loci)
  if (length(both) == 0L) {
    return(c(F_ST = NaN, DAS = NaN, dmu2 = NaN, nb_all = NaN, het = NaN))
  }
  terms <- vapply(both, function(locus) group_ref_fst_terms(locus[c(a, b)]), numeric(2))
  per_locus <- vapply(both, function(locus) {
    x <- locus[[a]]
    y <- locus[[b]]
    c(different = mean(outer(x, y, "!=")), dmu2 = (mean(x) - mean(y))^2,
      nb_all = length(unique(c(x, y))), het = group_ref_diversity(c(x, y)))
  }, numeric(4))
  c(F_ST = sum(terms["num", ]) / sum(terms["den", ]),
    DAS = mean(per_locus["different", ]), dmu2 = mean(per_locus["dmu2", ]),
    nb_all = mean(per_locus["nb_all", ]), het = mean(per_locus["het", ]))
}

group_ref_spread <- function(loci) {
  per_locus <- vapply(loci, function(locus) {
    all <- unlist(locus, use.names = FALSE)
    c(tot_nb_all = length(unique(all)),
      avg_nb_all = mean(vapply(locus, function(x) length(unique(x)), numeric(1))),
      tot_het = group_ref_diversity(all),
      avg_het = mean(vapply(locus, group_ref_diversity, numeric(1))),
      tot_var_sze = group_ref_variance(all),
      avg_var_sze = mean(vapply(locus, group_ref_variance, numeric(1))))
  }, numeric(6))
  # a NaN at one locus (a deme of one copy) makes its spread NaN
  spread <- apply(per_locus, 1, function(v) {
    if (length(v) < 2L || anyNA(v)) NaN else stats::sd(v)
  })
  stats::setNames(spread, paste0("sd_", rownames(per_locus)))
}

# Every column of the three groups, named as the definitions table names them.
group_ref_statistics <- function(loci, demes) {
  by_deme <- vapply(demes, function(label) group_ref_deme(loci, label), numeric(4))
  deme_columns <- stats::setNames(as.vector(t(by_deme)),
                                  as.vector(outer(demes, rownames(by_deme),
                                                  function(d, s) paste0(s, ".", d))))
  pairs <- utils::combn(demes, 2, simplify = FALSE)
  by_pair <- vapply(pairs, function(p) group_ref_pair(loci, p[1], p[2]), numeric(5))
  pair_labels <- vapply(pairs, paste, character(1), collapse = ".")
  pair_columns <- stats::setNames(as.vector(t(by_pair)),
                                  as.vector(outer(pair_labels, rownames(by_pair),
                                                  function(p, s) paste0(s, ".", p))))
  c(deme_columns, pair_columns, group_ref_spread(loci))
}

# The long genotype table of such a sample.
group_ref_genotypes <- function(loci, demes) {
  rows <- list()
  for (l in seq_along(loci)) {
    for (label in names(loci[[l]])) {
      x <- loci[[l]][[label]]
      rows[[length(rows) + 1L]] <- data.frame(deme = label, locus = sprintf("L%02d", l),
                                              allele = x, stringsAsFactors = FALSE)
    }
  }
  genotypes <- do.call(rbind, rows)
  genotypes$deme <- factor(genotypes$deme, levels = demes)
  genotypes
}
