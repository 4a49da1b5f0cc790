# An independent reference for the SNP statistics, written from their
# definitions in ?snp_stats for data of one site per locus (a long table of
# alleles 0 and 1): plain loops over loci, demes and pairs.
snp_reference <- function(genotypes, maf = 0) {
  demes <- levels(droplevels(as.factor(genotypes$deme)))
  deme <- factor(as.character(genotypes$deme), levels = demes)
  locus <- factor(as.character(genotypes$locus), levels = unique(as.character(genotypes$locus)))
  n <- unclass(table(deme, locus))
  x <- unclass(table(deme[genotypes$allele == 1], locus[genotypes$allele == 1]))
  d <- length(demes)
  nloci <- ncol(n)
  pi_of <- function(carried, genes) if (genes < 2) 0 else 2 * carried * (genes - carried) / (genes * (genes - 1))
  tajima_terms <- function(genes) {
    i <- seq_len(genes - 1)
    a1 <- sum(1 / i)
    a2 <- sum(1 / i^2)
    b1 <- (genes + 1) / (3 * (genes - 1))
    b2 <- 2 * (genes^2 + genes + 3) / (9 * genes * (genes - 1))
    c1 <- b1 - 1 / a1
    c2 <- b2 - (genes + 2) / (a1 * genes) + a2 / a1^2
    c(a1 = a1, e1 = c1 / a1, e2 = c2 / (a1^2 + a2))
  }
  ratio <- function(a, b) if (b > 0) a / b else 0
  tajima_d <- function(segregating, pis, sizes) {
    keep <- sizes >= 2
    if (!any(keep)) return(0)
    terms <- vapply(sizes[keep], tajima_terms, numeric(3))
    s <- segregating[keep]
    numerator <- sum(pis[keep] - s / terms["a1", ])
    variance <- sum(terms["e1", ] * s + terms["e2", ] * s * (s - 1))
    if (variance > 0) numerator / sqrt(variance) else 0
  }
  segregates <- logical(nloci)
  for (l in seq_len(nloci)) {
    genes <- sum(n[, l])
    carried <- sum(x[, l])
    minor <- min(carried, genes - carried)
    segregates[l] <- minor >= 1 && minor >= maf * genes
  }
  total_n <- colSums(n)
  pooled_pi <- ifelse(segregates, mapply(pi_of, colSums(x), total_n), 0)
  deme_values <- lapply(seq_len(d), function(k) {
    typed <- which(n[k, ] > 0)
    s <- segregates[typed] & x[k, typed] > 0 & x[k, typed] < n[k, typed]
    p <- ifelse(segregates[typed], mapply(pi_of, x[k, typed], n[k, typed]), 0)
    c(S = mean(s), pi = mean(p), het = mean(ifelse(s, p, 0)),
      tajima_D = tajima_d(as.numeric(s), p, n[k, typed]))
  })
  pairs <- if (d >= 2) utils::combn(d, 2) else matrix(integer(), 2, 0)
  within_all <- 0
  between_all <- 0
  pair_values <- lapply(seq_len(ncol(pairs)), function(i) {
    a <- pairs[1, i]
    b <- pairs[2, i]
    both <- which(n[a, ] > 0 & n[b, ] > 0)
    dxy <- within <- between <- ja <- jb <- jab <- 0
    jsfs <- matrix(0, 3, 3)
    for (l in both) {
      pa <- x[a, l] / n[a, l]
      pb <- x[b, l] / n[b, l]
      site_dxy <- if (segregates[l]) pa * (1 - pb) + pb * (1 - pa) else 0
      dxy <- dxy + site_dxy
      if (!segregates[l]) pa <- pb <- 0
      ja <- ja + pa^2 + (1 - pa)^2
      jb <- jb + pb^2 + (1 - pb)^2
      jab <- jab + pa * pb + (1 - pa) * (1 - pb)
      if (n[a, l] >= 2 && n[b, l] >= 2) {
        w <- if (segregates[l]) (pi_of(x[a, l], n[a, l]) + pi_of(x[b, l], n[b, l])) / 2 else 0
        within <- within + w
        between <- between + site_dxy
      }
      carried <- x[a, l] + x[b, l]
      genes <- n[a, l] + n[b, l]
      if (segregates[l] && carried > 0 && carried < genes) {
        bins <- function(xa, xb) c(min(2, floor(3 * xa / n[a, l])), min(2, floor(3 * xb / n[b, l]))) + 1
        one <- bins(x[a, l], x[b, l])
        zero <- bins(n[a, l] - x[a, l], n[b, l] - x[b, l])
        weight_one <- if (2 * carried < genes) 1 else if (2 * carried > genes) 0 else 0.5
        jsfs[one[1], one[2]] <- jsfs[one[1], one[2]] + weight_one
        jsfs[zero[1], zero[2]] <- jsfs[zero[1], zero[2]] + 1 - weight_one
      }
    }
    within_all <<- within_all + within
    between_all <<- between_all + between
    list(F_ST = if (between > 0) 1 - within / between else 0,
         nei_D = -log(jab / sqrt(ja * jb)), dxy = dxy / length(both),
         jsfs = if (sum(jsfs) > 0) jsfs / sum(jsfs) else jsfs)
  })
  minor_share <- pmin(colSums(x), total_n - colSums(x))[segregates] / total_n[segregates]
  sfs <- tabulate(pmin(10, ceiling(minor_share * 20 - 1e-9)), 10)
  het <- ifelse(segregates, pooled_pi, 0)
  f_sites <- function(needed) which(segregates & colSums(n[needed, , drop = FALSE] > 0) == length(needed))
  p <- x / pmax(n, 1)
  f3 <- unlist(lapply(seq_len(d), function(c) {
    others <- setdiff(seq_len(d), c)
    if (length(others) < 2) return(numeric())
    combos <- utils::combn(others, 2)
    apply(combos, 2, function(ab) {
      sites <- f_sites(c(c, ab))
      sites <- sites[n[c, sites] >= 2]
      if (length(sites) == 0) return(0)
      mean((p[c, sites] - p[ab[1], sites]) * (p[c, sites] - p[ab[2], sites]) -
             p[c, sites] * (1 - p[c, sites]) / (n[c, sites] - 1))
    })
  }))
  f4 <- if (d >= 4) unlist(lapply(seq_len(ncol(utils::combn(d, 4))), function(i) {
    q <- utils::combn(d, 4)[, i]
    sites <- f_sites(q)
    f <- function(a, b, c, e) if (length(sites) == 0) 0 else
      mean((p[a, sites] - p[b, sites]) * (p[c, sites] - p[e, sites]))
    c(f(q[1], q[2], q[3], q[4]), f(q[1], q[3], q[2], q[4]), f(q[1], q[4], q[2], q[3]))
  }))
  deme_matrix <- vapply(deme_values, identity, numeric(4))
  c(tot_S = mean(segregates), avg_S = mean(deme_matrix["S", ]), tot_pi = mean(pooled_pi),
    avg_pi = mean(deme_matrix["pi", ]), tot_tajima_D = tajima_d(as.numeric(segregates), pooled_pi, total_n),
    het = mean(het), var_het = if (nloci > 1) stats::var(het) else 0,
    prop_monomorphic = mean(!segregates), F_ST = ratio(between_all - within_all, between_all),
    as.vector(t(deme_matrix)),
    vapply(pair_values, `[[`, 0, "F_ST"), vapply(pair_values, `[[`, 0, "nei_D"),
    vapply(pair_values, `[[`, 0, "dxy"),
    sfs / max(1, sum(sfs)),
    as.vector(t(vapply(pair_values, function(v) as.vector(t(v$jsfs)), numeric(9)))),
    f3, f4)
}
