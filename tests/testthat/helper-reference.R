# A plain-R simulator of both runs, written as a second, deliberately naive
# implementation of the same algorithms. runif(1) returns exactly one
# unif_rand() and rpois(1, mu) is one Rf_rpois(mu), so from the same
# .Random.seed this code makes the same draws in the same order as the native
# library, and must produce the same tables and leave the same .Random.seed.
#
# Everything is spelled out in loops on purpose: sum() and cumsum() accumulate
# in long double and would not reproduce the double sums of the library, and
# the order of floating-point operations follows the library's formulas term
# by term.

# ---------------------------------------------------------------------------
# Genealogy: the structured coalescent shared by both runs. Only the
# coalescence rate of a deme differs between them, so it is passed in.
#
# Nodes live in one flat store indexed by ref_node_id(); deme d (1-based) owns
# the pool slots 0 … capacity-1, sampled genes first. 0 stands for "no node".

ref_node_id <- function(d, i, capacity) (d - 1L) * capacity + i + 1L

ref_build_genealogy <- function(n_sampled, mig_rate, coalescence_rate) {
  P <- length(n_sampled)
  n <- sum(n_sampled)
  capacity <- 2L * n - 1L
  size <- P * max(capacity, 1L)
  tree <- new.env()
  tree$capacity <- capacity
  tree$time <- rep(NA_real_, size)
  tree$parent <- integer(size)
  tree$child0 <- integer(size)
  tree$child1 <- integer(size)
  tree$value <- rep(NA_integer_, size)  # allele or binary state
  tree$root <- 0L
  if (P < 1L || n < 1L) return(tree)

  lineages <- vector("list", P)
  for (d in seq_len(P)) {
    lineages[[d]] <- integer(capacity)
    if (n_sampled[d] > 0L) {
      for (i in 0:(n_sampled[d] - 1L)) {
        id <- ref_node_id(d, i, capacity)
        tree$time[id] <- 0
        lineages[[d]][i + 1L] <- id
      }
    }
  }
  k <- as.integer(n_sampled)
  next_free <- as.integer(n_sampled)
  K <- sum(k)
  t <- 0

  while (K >= 2L) {
    rates <- numeric(2L * P)
    for (d in seq_len(P)) {
      coal <- coalescence_rate(k[d], d)
      migr <- k[d] * mig_rate[d]
      if (d == 1L) {
        rates[1L] <- coal
      } else {
        rates[2L * d - 1L] <- rates[2L * d - 2L] + coal
      }
      rates[2L * d] <- rates[2L * d - 1L] + migr
    }
    total <- rates[2L * P]
    for (s in seq_len(2L * P)) rates[s] <- rates[s] / total
    rates[2L * P] <- 1.0

    u1 <- runif(1)
    t <- t + (-log(1 - u1)) / total

    u2 <- runif(1)
    s <- 1L
    while (!(u2 <= rates[s])) s <- s + 1L
    d <- (s - 1L) %/% 2L + 1L

    if ((s - 1L) %% 2L == 1L) {
      # migration out of deme d
      repeat {
        e <- floor(runif(1) * P) + 1L
        if (e != d) break
      }
      i <- floor(runif(1) * k[d])
      lineages[[e]][k[e] + 1L] <- lineages[[d]][i + 1L]
      k[e] <- k[e] + 1L
      k[d] <- k[d] - 1L
      lineages[[d]][i + 1L] <- lineages[[d]][k[d] + 1L]
    } else {
      # coalescence in deme d
      kd <- k[d]
      L <- lineages[[d]]
      a <- floor(runif(1) * kd)
      repeat {
        b <- floor(runif(1) * kd)
        if (b != a) break
      }
      x <- ref_node_id(d, next_free[d], capacity)
      next_free[d] <- next_free[d] + 1L
      tree$time[x] <- t
      tree$parent[L[a + 1L]] <- x
      tree$parent[L[b + 1L]] <- x
      tree$child0[x] <- L[a + 1L]
      tree$child1[x] <- L[b + 1L]
      L[a + 1L] <- x
      L[b + 1L] <- L[kd]
      k[d] <- kd - 1L
      K <- K - 1L
      lineages[[d]] <- L
    }
  }

  tree$n_left <- k
  root_deme <- which(k > 0L)[1L]
  tree$root <- ref_node_id(root_deme, next_free[root_deme] - 1L, capacity)
  tree
}

# Sampled gene i (0-based) of deme d (1-based).
ref_sampled_gene <- function(tree, d, i) ref_node_id(d, i, tree$capacity)

# Pre-order walk from `node`: each child inherits its parent's value, then the
# branch draws one Poisson count from its truncated length, then its mutations,
# then the child's own subtree; child0 before child1.
ref_place_mutations <- function(tree, node, mut_rate, mutate) {
  for (child in c(tree$child0[node], tree$child1[node])) {
    if (child == 0L) next
    tree$value[child] <- tree$value[node]
    len <- tree$time[node] - tree$time[child]
    mu <- trunc(len) * mut_rate
    count <- trunc(rpois(1, mu))
    if (count >= 1) {
      placed <- 0
      while (placed < count) {
        new_value <- mutate(tree$value[child])
        if (new_value != tree$value[child]) {
          tree$value[child] <- new_value
          placed <- placed + 1
        }
      }
    }
    ref_place_mutations(tree, child, mut_rate, mutate)
  }
}

# ---------------------------------------------------------------------------
# Island-model run.

ref_island_mutation_model <- function(model, k_alleles, counter) {
  force(model)
  force(k_alleles)
  function(allele) {
    if (model == 0L) {
      counter$k_iam <- counter$k_iam + 1L
      return(counter$k_iam)
    }
    if (model == 1L) {
      if (k_alleles == 2L) return(1L - allele)
      repeat {
        v <- trunc(runif(1) * as.double(k_alleles))
        if (v != allele) return(as.integer(v))
      }
    }
    if (model == 2L) {
      u <- runif(1)
      return(as.integer(allele + 2 * trunc(u + u) - 1))
    }
    0L
  }
}

ref_locus_statistics <- function(tree, nsampled, n_sampled) {
  r <- nsampled
  smallest <- 2147483647
  largest <- -2147483647
  for (j in seq_len(r)) {
    for (i in seq_len(n_sampled[j]) - 1L) {
      x <- tree$value[ref_sampled_gene(tree, j, i)]
      if (x < smallest) smallest <- x
      if (x > largest) largest <- x
    }
  }
  alleles <- vector("list", r)
  for (j in seq_len(r)) {
    alleles[[j]] <- integer(n_sampled[j])
    for (i in seq_len(n_sampled[j]) - 1L) {
      id <- ref_sampled_gene(tree, j, i)
      tree$value[id] <- tree$value[id] - as.integer(smallest)
      alleles[[j]][i + 1L] <- tree$value[id]
    }
  }
  K <- as.integer(largest - smallest)

  # counts[j, a + 1]; row r + 1 is the pooled sample
  counts <- matrix(0L, nrow = r + 1L, ncol = K + 1L)
  nj <- integer(r)
  N <- 0L
  T <- 0
  for (j in seq_len(r)) {
    nj[j] <- n_sampled[j]
    for (x in alleles[[j]]) {
      counts[j, x + 1L] <- counts[j, x + 1L] + 1L
      counts[r + 1L, x + 1L] <- counts[r + 1L, x + 1L] + 1L
    }
    N <- N + nj[j]
    T <- T + nj[j] * nj[j]
  }

  st <- list()
  nc <- (N - T / N) / (r - 1)
  msp <- 0
  msw <- 0
  for (j in seq_len(r)) {
    for (a in 0:K) {
      c_ja <- as.double(counts[j, a + 1L])
      p_ja <- c_ja / nj[j]
      P_a <- counts[r + 1L, a + 1L] / N
      dev <- p_ja - P_a
      msp <- msp + dev * dev * nj[j]
    }
  }
  msp <- msp / (r - 1)
  for (j in seq_len(r)) {
    for (a in 0:K) {
      c_ja <- as.double(counts[j, a + 1L])
      msw <- msw + (c_ja - c_ja * c_ja / nj[j])
    }
  }
  msw <- msw / (N - r)
  st$fst_num <- msp - msw
  st$fst_den <- msp + (nc - 1) * msw
  st$F_ST <- st$fst_num / st$fst_den

  st$avg_nb_all <- 0
  st$avg_het <- 0
  st$avg_Shannon <- 0
  for (j in seq_len(r)) {
    kj <- 0
    sq <- 0
    plogp <- 0
    for (a in 0:K) {
      c_ja <- counts[j, a + 1L]
      p_ja <- c_ja / nj[j]
      if (c_ja > 0L) {
        kj <- kj + 1
        plogp <- plogp + p_ja * log(p_ja)
      }
      sq <- sq + p_ja * p_ja
    }
    hj <- (1 - sq) * nj[j] / (nj[j] - 1)
    st$avg_nb_all <- st$avg_nb_all + kj
    st$avg_het <- st$avg_het + hj
    st$avg_Shannon <- st$avg_Shannon + (-plogp)
  }
  st$avg_nb_all <- st$avg_nb_all / r
  st$avg_het <- st$avg_het / r

  var_sum <- 0
  for (j in seq_len(r)) {
    s1 <- 0
    s2 <- 0
    for (x in alleles[[j]]) {
      s1 <- s1 + x
      s2 <- s2 + as.double(x) * x
    }
    m1 <- s1 / nj[j]
    vj <- (s2 / nj[j] - m1 * m1) * nj[j] / (nj[j] - 1)
    var_sum <- var_sum + vj
  }
  st$avg_var_sze <- var_sum / r

  st$tot_nb_all <- 0
  st$tot_Shannon <- 0
  Q <- 0
  for (a in 0:K) {
    C_a <- counts[r + 1L, a + 1L]
    P_a <- C_a / N
    if (C_a > 0L) {
      st$tot_nb_all <- st$tot_nb_all + 1
      st$tot_Shannon <- st$tot_Shannon + P_a * log(P_a)
    }
    Q <- Q + P_a * P_a
  }
  st$tot_Shannon <- -st$tot_Shannon
  st$tot_het <- (1 - Q) * N / (N - 1)

  S1 <- 0
  S2 <- 0
  for (j in seq_len(r)) {
    for (x in alleles[[j]]) {
      S1 <- S1 + x
      S2 <- S2 + as.double(x) * x
    }
  }
  M1 <- S1 / N
  st$tot_var_sze <- N * (S2 / N - M1 * M1) / (N - 1)
  st
}

# The allele-size range and the M ratio (number of alleles over range + 1)
# of one locus whose demes hold the alleles `demes` (a list, one vector per
# deme): pooled, and the means over the demes, summed deme after deme.
ref_size_range <- function(demes) {
  range_and_count <- function(values) {
    smallest <- values[1]
    largest <- values[1]
    seen <- c()
    for (v in values) {
      if (v < smallest) smallest <- v
      if (v > largest) largest <- v
      if (!(v %in% seen)) seen <- c(seen, v)
    }
    c(as.double(largest) - smallest, length(seen))
  }
  range_sum <- 0
  ratio_sum <- 0
  pooled <- c()
  for (values in demes) {
    deme <- range_and_count(values)
    range_sum <- range_sum + deme[1]
    ratio_sum <- ratio_sum + deme[2] / (deme[1] + 1)
    pooled <- c(pooled, values)
  }
  all <- range_and_count(pooled)
  list(tot_range = all[1], avg_range = range_sum / length(demes),
       tot_m_ratio = all[2] / (all[1] + 1), avg_m_ratio = ratio_sum / length(demes))
}

ref_size_columns <- c("tot_range", "avg_range", "tot_m_ratio", "avg_m_ratio")

# Means over loci of the size-range statistics, summed locus after locus.
ref_size_summary <- function(loci) {
  vapply(ref_size_columns, function(f) {
    total <- 0
    for (locus in loci) total <- total + locus[[f]]
    total / as.double(length(loci))
  }, numeric(1))
}

ref_table_columns <- c("tot_nb_all", "avg_nb_all", "tot_het", "avg_het", "F_ST",
                       "tot_var_sze", "avg_var_sze", "tot_Shannon", "avg_Shannon")
ref_averaged_fields <- c("tot_nb_all", "avg_nb_all", "tot_het", "avg_het",
                         "tot_var_sze", "avg_var_sze", "tot_Shannon", "avg_Shannon")

ref_multilocus_summary <- function(loci) {
  fields <- c(ref_averaged_fields, "fst_num", "fst_den")
  summary <- list()
  for (f in fields) {
    total <- 0
    for (locus in loci) total <- total + locus[[f]]
    summary[[f]] <- total
  }
  summary$F_ST <- summary$fst_num / summary$fst_den
  for (f in ref_averaged_fields) summary[[f]] <- summary[[f]] / as.double(length(loci))
  unlist(summary[ref_table_columns])
}

# The island-model run for the data sets of `prior` (a two-column matrix:
# mutation parameter, migration parameter). Returns a matrix with one row per
# data set and the nine statistics in table column order.
ref_island_run <- function(prior, model, npop, nloci, nsampled, sample_size,
                           k_alleles = 10L) {
  prior <- matrix(as.double(unlist(prior)), ncol = 2L)
  n_sampled <- ifelse(seq_len(npop) <= nsampled, as.integer(sample_size), 0L)
  counter <- new.env()
  mutate <- ref_island_mutation_model(model, k_alleles, counter)
  coalescence <- function(k, d) (as.double(k) - 1) * k
  out <- matrix(NA_real_, nrow = nrow(prior), ncol = 9L,
                dimnames = list(NULL, ref_table_columns))
  for (set in seq_len(nrow(prior))) {
    mut_rate <- prior[set, 1L]
    mig <- rep(prior[set, 2L], npop)
    loci <- list()
    for (l in seq_len(max(nloci, 0L))) {
      tree <- ref_build_genealogy(n_sampled, mig, coalescence)
      counter$k_iam <- 0L
      tree$value[tree$root] <- 0L
      ref_place_mutations(tree, tree$root, mut_rate, mutate)
      loci[[l]] <- ref_locus_statistics(tree, nsampled, n_sampled)
    }
    out[set, ] <- ref_multilocus_summary(loci)
  }
  out
}

ref_table_header <- paste0(
  "tot_nb_all  avg_nb_all     tot_het     avg_het        F_ST tot_var_sze ",
  "avg_var_sze tot_Shannon avg_Shannon\n")

# ---------------------------------------------------------------------------
# Binary-marker tree run: the lines of "tmp.dat", newline included.

ref_tree_run <- function(npop, deme_size, mig_rate, mut_rate, nsampled, sample_size,
                         nrep) {
  n_sampled <- ifelse(seq_len(npop) <= nsampled, as.integer(sample_size), 0L)
  N <- as.double(deme_size)
  coalescence <- function(k, d) ((as.double(k) - 1) * k) * 0.5 / N
  lines <- character(0)
  for (rep in seq_len(max(nrep, 0L))) {
    tree <- ref_build_genealogy(n_sampled, rep(mig_rate, npop), coalescence)
    tree$value[tree$root] <- 0L
    ref_place_binary(tree, tree$root, mut_rate)
    fields <- character(0)
    for (d in seq_len(nsampled)) {
      zeros <- 0L
      for (i in seq_len(n_sampled[d]) - 1L) {
        if (tree$value[ref_sampled_gene(tree, d, i)] == 0L) zeros <- zeros + 1L
      }
      fields <- c(fields, sprintf("%8d\t", zeros))
    }
    lines <- c(lines, paste0(paste(fields, collapse = ""), "\n"))
  }
  lines
}

ref_place_binary <- function(tree, node, mut_rate) {
  for (child in c(tree$child0[node], tree$child1[node])) {
    if (child == 0L) next
    tree$value[child] <- tree$value[node]
    mu <- trunc(tree$time[node] - tree$time[child]) * mut_rate
    count <- trunc(rpois(1, mu))
    if (count >= 1) {
      for (m in seq_len(count)) tree$value[child] <- 1L - tree$value[child]
    }
    ref_place_binary(tree, child, mut_rate)
  }
}
