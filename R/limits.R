# What a call may cost, checked before it starts: the memory of what R builds
# for it, against what this process may still take, and the expected work of
# one genealogy, against a bound that option "tarnwick.max_events" sets.

# The bytes this process can still take, by the measure the native runs use
# for their own allocations (the least of the system's available memory, the
# room under the memory limits of its control groups and under its resource
# limits); Inf when nothing limits them.
memory_headroom <- function() {
  .Call(tarnwick_memory_headroom)
}

format_bytes <- function(bytes) {
  units <- c("bytes", "kB", "MB", "GB", "TB", "PB", "EB")
  if (!is.finite(bytes)) {
    return(format(bytes))
  }
  power <- max(0, min(length(units) - 1, floor(log(max(bytes, 1), 1000))))
  if (power == 0) sprintf("%.0f bytes", bytes) else sprintf("%.1f %s", bytes / 1000^power,
                                                            units[power + 1])
}

# A refusal instead of an allocation that the system would either deny with
# a bare "cannot allocate vector" or grant and then end the whole R process
# for (the out-of-memory killer, a container's limit). `what` says what would
# be built.
# Below `small_allocation` bytes the question is not worth its cost (reading
# a few files of /proc and /sys, some 25 microseconds).
small_allocation <- 2^26

check_memory <- function(bytes, what, call) {
  if (bytes < small_allocation) {
    return(invisible(TRUE))
  }
  limit <- memory_headroom()
  if (bytes <= limit) {
    return(invisible(TRUE))
  }
  stop_tarnwick(sprintf(
    "%s needs about %s of memory, more than the %s this process can still take",
    what, format_bytes(bytes), format_bytes(limit)
  ), call, needed = bytes, limit = limit)
}

# The statistics table of `nsets` rows and `columns` columns, as the engine
# returns it, as a data frame, and bound to the prior; the genotypes, when
# kept, as the engine's alleles and then the four columns of the long table.
table_bytes <- function(nsets, columns, genes_per_set = 0) {
  nsets <- as.double(nsets)
  3 * 8 * nsets * columns + 5 * 4 * 2 * nsets * as.double(genes_per_set)
}

default_max_events <- 1e9

# The bound on the expected events of one genealogy:
# getOption("tarnwick.max_events"), 10^9 by default; Inf lifts it.
max_events_option <- function(call) {
  bound <- getOption("tarnwick.max_events", default_max_events)
  if (!is.numeric(bound) || length(bound) != 1L || is.na(bound) || !(bound > 0)) {
    stop_tarnwick("option 'tarnwick.max_events' must be a number above 0 (Inf: no bound)", call)
  }
  as.double(bound)
}

harmonic <- function(k) {
  ifelse(k >= 1, digamma(k + 1) + 0.57721566490153286, 0)
}

# The expected events of one genealogy of `genes` genes spread over `demes`
# demes of an island of `npop` demes: n - 1 coalescences, the migrations and,
# for the island runs, the mutations (each is placed on its own). Every pair
# of lineages in one deme coalesces at rate `pair_rate` and every lineage
# migrates at rate m, so two lineages in one deme coalesce after P /
# pair_rate on average, and two in different demes after (P - 1) / (2 m)
# more. The total length of the branches is then about
#   2 (P / pair_rate) H(n - 1) + ((P - 1) / m) H(d - 1)
# (H the harmonic numbers): the lineages of one deme meet as the whole
# island would, and the d demes' last lineages wait for migrants to meet.
# Migrations are m times that length and mutations the mutation parameter
# times it. Vectorised over migration and mutation.
expected_events <- function(genes, demes, npop, migration, mutation = 0, pair_rate = 2) {
  genes <- as.double(genes)
  npop <- as.double(npop)
  apart <- if (demes >= 2) (npop - 1) / migration * harmonic(demes - 1) else 0
  length <- 2 * npop / pair_rate * harmonic(genes - 1) + apart
  events <- genes - 1 + (migration + mutation) * length
  events[is.nan(events)] <- Inf
  events
}

format_events <- function(x) format(signif(x, 2), scientific = TRUE)
