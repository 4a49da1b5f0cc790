# SNP loci: the infinite-sites model of simulate_island_model(model = "snp"),
# its settings (sites kept per locus, the minor-allele-frequency filter,
# monomorphic loci kept or drawn again), the groups of SNP statistics and
# their column names. The statistics are computed by one native function for
# simulated and observed data (snp_stats()).

snp_settings <- function(sites = c("one", "all"), maf = 0, monomorphic = c("keep", "drop")) {
  call <- sys.call()
  sites <- check_choice(sites, "sites", c("one", "all"), call)
  monomorphic <- check_choice(monomorphic, "monomorphic", c("keep", "drop"), call)
  check_maf(maf, call)
  structure(list(sites = sites, maf = as.double(maf), monomorphic = monomorphic),
            class = "tarnwick_snp_settings")
}

check_maf <- function(maf, call) {
  if (!is.numeric(maf) || length(maf) != 1L || is.na(maf) || maf < 0 || maf > 0.5) {
    stop_argument("'maf' must be one number between 0 and 0.5", call)
  }
  invisible(TRUE)
}

print.tarnwick_snp_settings <- function(x, ...) {
  cat(sprintf("SNP loci: %s; minor-allele frequency at least %s; monomorphic loci %s\n",
              if (x$sites == "one") "one segregating site kept per locus" else
                "every segregating site of a locus kept",
              format(x$maf), if (x$monomorphic == "keep") "kept" else "drawn again"))
  invisible(x)
}

check_snp_settings <- function(snp, call) {
  if (is.null(snp)) return(snp_settings())
  if (!inherits(snp, "tarnwick_snp_settings")) {
    stop_argument("'snp' must be NULL or made by snp_settings()", call)
  }
  snp
}

snp_statistic_groups <- c("snp", "deme", "pair", "sfs", "joint_sfs", "f3", "f4")
snp_group_bits <- c(snp = 1L, deme = 2L, pair = 4L, sfs = 8L, joint_sfs = 16L, f3 = 32L,
                    f4 = 64L)

snp_pooled_statistics <- c("tot_S", "avg_S", "tot_pi", "avg_pi", "tot_tajima_D", "het",
                           "var_het", "prop_monomorphic", "F_ST")
snp_deme_statistics <- c("S", "pi", "het", "tajima_D")
snp_pair_statistics <- c("F_ST", "nei_D", "dxy")
snp_sfs_bins <- 10L
snp_joint_bins <- 3L

# The groups asked for under model "snp", in the order of
# snp_statistic_groups; the default "island" of the simulation functions
# stands for "snp".
check_snp_statistics <- function(statistics, call) {
  if (identical(statistics, "island")) statistics <- "snp"
  valid <- is.character(statistics) && length(statistics) >= 1L && !anyNA(statistics) &&
    all(statistics %in% snp_statistic_groups)
  if (!valid) {
    stop_argument(paste0(sprintf(
      "under model \"snp\", 'statistics' must name one or more groups among %s",
      paste0("\"", snp_statistic_groups, "\"", collapse = ", ")
    ), unknown_group_named(statistics, snp_statistic_groups)), call)
  }
  intersect(snp_statistic_groups, statistics)
}

# The columns of the SNP groups for sampled demes labelled `demes`, in the
# order the native code fills them: group after group; within a group
# statistic after statistic (bin after bin), then the demes, pairs (a, b)
# with a < b, triples or quadruples in design order.
snp_column_names <- function(statistics, demes) {
  demes <- as.character(demes)
  d <- length(demes)
  pairs <- if (d >= 2L) utils::combn(d, 2L) else matrix(integer(), 2L, 0L)
  pair_labels <- paste(demes[pairs[1, ]], demes[pairs[2, ]], sep = ".")
  f3 <- unlist(lapply(seq_len(d), function(c) {
    others <- setdiff(seq_len(d), c)
    if (length(others) < 2L) return(character())
    p <- utils::combn(others, 2L)
    paste("f3", demes[c], demes[p[1, ]], demes[p[2, ]], sep = ".")
  }))
  f4 <- if (d >= 4L) {
    q <- utils::combn(d, 4L)
    unlist(lapply(seq_len(ncol(q)), function(i) {
      x <- demes[q[, i]]
      c(paste("f4", x[1], x[2], x[3], x[4], sep = "."),
        paste("f4", x[1], x[3], x[2], x[4], sep = "."),
        paste("f4", x[1], x[4], x[2], x[3], sep = "."))
    }))
  }
  cells <- expand.grid(j = seq_len(snp_joint_bins) - 1L, i = seq_len(snp_joint_bins) - 1L)
  c(
    if ("snp" %in% statistics) snp_pooled_statistics,
    if ("deme" %in% statistics) paste(rep(snp_deme_statistics, each = d), demes, sep = "."),
    if ("pair" %in% statistics) {
      paste(rep(snp_pair_statistics, each = length(pair_labels)), pair_labels, sep = ".")
    },
    if ("sfs" %in% statistics) paste0("sfs_", seq_len(snp_sfs_bins)),
    if ("joint_sfs" %in% statistics) {
      paste(rep(sprintf("jsfs_%d_%d", cells$i, cells$j), each = length(pair_labels)),
            pair_labels, sep = ".")
    },
    if ("f3" %in% statistics) f3,
    if ("f4" %in% statistics) f4
  )
}

snp_columns_checked <- function(statistics, demes, call) {
  check_group_demes(statistics, length(demes), call)
  columns_named_once(snp_column_names(statistics, demes), call)
}

snp_engine_settings <- function(npop, sizes, snp, statistics, demes, genotypes = FALSE) {
  sizes <- matrix(as.integer(sizes), nrow = nrow(sizes))
  list(
    snp = snp,
    engine = as.integer(c(npop, nrow(sizes), ncol(sizes), if (snp$sites == "one") 1L else 0L,
                          snp$monomorphic == "drop", sum(snp_group_bits[statistics]))),
    sizes = sizes, genotypes = genotypes, offset = 0L,
    group_names = snp_column_names(statistics, demes)
  )
}

# The rows of one chunk of a prior under model "snp", as simulate_chunk()
# returns them: list(stats, genotypes when settings$genotypes).
simulate_snp_chunk <- function(prior, settings) {
  # A demographic model (settings$demography) reads its parameters from the
  # prior's columns; the migration column is the island's only.
  migration <- if (is.null(settings$demography)) prior$migration else double(nrow(prior))
  result <- .Call(tarnwick_simulate_snp_table, settings$engine, settings$sizes,
                  as.double(prior$mutation), as.double(migration),
                  engine_per_row(prior, settings, "rate_shape"), settings$snp$maf,
                  isTRUE(settings$genotypes), model_arrays(settings$demography, prior))
  stop_if_engine_stopped(result)
  colnames(result$stats) <- settings$group_names
  stop_at_failed_row(result, prior, settings)
  chunk <- list(stats = result$stats)
  if (isTRUE(settings$genotypes)) {
    chunk$genotypes <- chunk_genotypes(settings$sizes, nrow(prior), result$alleles)
  }
  chunk
}

# The SNP statistics of a long genotype table of alleles 0 and 1 (each locus
# one site) through the native code.
snp_row <- function(genotypes, statistics, maf, call) {
  bad <- which(!(genotypes$allele %in% c(0L, 1L)))
  if (length(bad) > 0L) {
    stop_argument(sprintf(paste0(
      "locus %s holds allele %d: SNP genotypes are coded 0 and 1 (one site per locus; ",
      "multi-allelic sites are refused)"
    ), as.character(genotypes$locus[bad[1]]), genotypes$allele[bad[1]]), call)
  }
  columns <- snp_columns_checked(statistics, levels(genotypes$deme), call)
  sizes <- table(genotypes$deme, genotypes$locus)
  carriers <- tapply(genotypes$allele, list(genotypes$deme, genotypes$locus), sum)
  carriers[is.na(carriers)] <- 0L
  sizes <- matrix(as.integer(sizes), nrow = nrow(sizes))
  groups <- sum(snp_group_bits[statistics])
  values <- .Call(tarnwick_snp_statistics, sizes, seq_len(ncol(sizes)) - 1L,
                  as.integer(carriers), as.integer(groups), as.double(maf))
  if (is.null(values)) stop_tarnwick("the SNP statistics refused their arguments", call)
  stats::setNames(values, columns)
}

snp_stats <- function(x, populations = NULL, statistics = "snp", maf = 0, demes = NULL) {
  call <- sys.call()
  check_given(missing_arguments("x"), call)
  statistics <- check_snp_statistics(statistics, call)
  check_maf(maf, call)
  genotypes <- snp_genotypes_of(x, populations, call)
  genotypes <- select_demes(genotypes, demes, call)
  snp_row(genotypes, statistics, maf, call)
}
