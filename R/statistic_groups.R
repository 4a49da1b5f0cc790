# The groups of statistics a table or an observed row can hold, and the
# names of their columns. "island" is the nine of the table, "size" the
# allele-size range and M ratio (what size_stats = TRUE gives); "deme",
# "pair" and "spread" are computed by the native group statistics, for
# simulated and observed genes alike. Columns always come in the order of
# statistic_groups, whatever the order the user names the groups in, so two
# tables of the same groups and sampled demes line up column for column.

statistic_groups <- c("island", "size", "deme", "pair", "spread")

# The bits by which the native code knows the groups it computes.
native_group_bits <- c(deme = 1L, pair = 2L, spread = 4L)

deme_statistics <- c("nb_all", "het", "var_sze", "m_ratio")
pair_statistics <- c("F_ST", "DAS", "dmu2", "nb_all", "het")
spread_statistics <- paste0("sd_", c("tot_nb_all", "avg_nb_all", "tot_het", "avg_het",
                                     "tot_var_sze", "avg_var_sze"))

# The groups asked for, in the order of statistic_groups; size_stats = TRUE
# is the group "size".
check_statistics <- function(statistics, size_stats, call) {
  valid <- is.character(statistics) && length(statistics) >= 1L && !anyNA(statistics) &&
    all(statistics %in% statistic_groups)
  if (!valid) {
    stop_argument(paste0(sprintf(
      "'statistics' must name one or more groups among %s",
      paste0("\"", statistic_groups, "\"", collapse = ", ")
    ), unknown_group_named(statistics, statistic_groups)), call)
  }
  if (isTRUE(size_stats)) statistics <- c(statistics, "size")
  intersect(statistic_groups, statistics)
}

# The first value of `statistics` that is no group of `groups`, for the
# refusal to name ("not \"pairs\""), or nothing when the fault is the
# vector's type, length or an NA.
unknown_group_named <- function(statistics, groups) {
  if (!is.character(statistics) || anyNA(statistics)) return("")
  unknown <- setdiff(statistics, groups)
  if (length(unknown) == 0L) "" else sprintf(", not \"%s\"", unknown[1])
}

native_groups <- function(statistics) {
  sum(native_group_bits[intersect(names(native_group_bits), statistics)])
}

# The names of the native groups' columns for sampled demes labelled
# `demes`, in the order the native code fills them: statistic after
# statistic, then the demes or the pairs (a, b), a < b, in design order.
group_column_names <- function(statistics, demes) {
  demes <- as.character(demes)
  # The pairs grow as the square of the demes: they are named only when the
  # group is asked for, so a table of many sampled demes without it does not
  # pay for them.
  pairs <- if ("pair" %in% statistics) {
    count <- length(demes)
    first <- rep(seq_len(max(count - 1L, 0L)), rev(seq_len(max(count - 1L, 0L))))
    second <- sequence(rev(seq_len(max(count - 1L, 0L))), from = seq_len(count)[-1L])
    paste(demes[first], demes[second], sep = ".")
  }
  c(
    if ("deme" %in% statistics) paste(rep(deme_statistics, each = length(demes)), demes, sep = "."),
    if ("pair" %in% statistics) paste(rep(pair_statistics, each = length(pairs)), pairs, sep = "."),
    if ("spread" %in% statistics) spread_statistics
  )
}

# The groups whose columns are pairs, triples or quadruples of sampled
# demes, and the demes each needs: with fewer it has no column at all, and a
# table or an observed row would lack it without a word.
group_demes_needed <- c(pair = 2L, joint_sfs = 2L, f3 = 3L, f4 = 4L)

check_group_demes <- function(statistics, count, call) {
  needed <- group_demes_needed[intersect(names(group_demes_needed), statistics)]
  short <- needed[needed > count]
  if (length(short) > 0L) {
    stop_argument(sprintf(paste0(
      "'statistics' names the group \"%s\", which needs at least %d sampled demes: ",
      "there %s %d"
    ), names(short)[1], short[[1]], if (count == 1L) "is" else "are", count), call)
  }
}

# Every column of a table of these groups; deme labels that would make two
# columns alike (a deme "A.B" beside demes "A" and "B") are refused.
statistics_columns <- function(statistics, demes, call) {
  check_group_demes(statistics, length(demes), call)
  # The pair columns grow as the square of the demes: their names alone (a
  # string and its share of the temporaries and of the check below, about
  # 128 bytes each) are weighed before they are built.
  count <- length(demes)
  named <- (if ("deme" %in% statistics) length(deme_statistics) * as.double(count) else 0) +
    (if ("pair" %in% statistics) length(pair_statistics) * as.double(count) * (count - 1) / 2 else 0)
  check_memory(128 * named, sprintf("the names of %.0f columns of statistics of %d demes",
                                    named, count), call)
  columns <- c(if ("island" %in% statistics) stats_names,
               if ("size" %in% statistics) size_stats_names,
               group_column_names(statistics, demes))
  columns_named_once(columns, call)
}

# The columns of a table of statistics, refused when the deme labels make
# two of them alike (a deme "A.B" beside demes "A" and "B").
columns_named_once <- function(columns, call) {
  twice <- unique(columns[duplicated(columns)])
  if (length(twice) > 0L) {
    stop_argument(sprintf(paste0(
      "the deme labels make two columns named \"%s\": relabel the demes so that no label ",
      "is two others joined by \".\""
    ), twice[1]), call)
  }
  columns
}

# The group of each named statistic, from the names of the whole table: a
# name "nb_all.S" or "het.S" is a pair's when the table also has "F_ST.S"
# (the pair group always holds its F_ST), a deme's otherwise; a column of no
# group is "other".
statistic_group_of <- function(statistics, columns = statistics) {
  prefix <- sub("\\..*$", "", statistics)
  suffix <- sub("^[^.]*\\.", "", statistics)
  dotted <- grepl(".", statistics, fixed = TRUE)
  group <- rep("other", length(statistics))
  group[statistics %in% stats_names] <- "island"
  group[statistics %in% size_stats_names] <- "size"
  group[statistics %in% spread_statistics] <- "spread"
  group[dotted & prefix %in% setdiff(deme_statistics, pair_statistics)] <- "deme"
  group[dotted & prefix %in% setdiff(pair_statistics, deme_statistics)] <- "pair"
  either <- dotted & prefix %in% intersect(deme_statistics, pair_statistics)
  group[either] <- ifelse(paste0("F_ST.", suffix[either]) %in% columns, "pair", "deme")
  snp_only <- setdiff(snp_pooled_statistics, stats_names)
  if (any(c(statistics, columns) %in% snp_only) ||
      any(grepl("^(sfs_|jsfs_|nei_D[.]|dxy[.]|tajima_D[.]|f3[.]|f4[.])", c(statistics, columns)))) {
    group <- snp_group_of(statistics, prefix, dotted, group)
  }
  group
}

# The groups of the columns of SNP statistics, in a table that
# statistic_group_of() knows by a pooled statistic or a prefix that no other
# group has.
snp_group_of <- function(statistics, prefix, dotted, group) {
  group[statistics %in% snp_pooled_statistics] <- "snp"
  group[dotted & prefix %in% snp_deme_statistics] <- "deme"
  group[dotted & prefix %in% snp_pair_statistics] <- "pair"
  group[grepl("^sfs_[0-9]+$", statistics)] <- "sfs"
  group[grepl("^jsfs_", statistics)] <- "joint_sfs"
  group[dotted & prefix == "f3"] <- "f3"
  group[dotted & prefix == "f4"] <- "f4"
  group
}

statistic_group_titles <- c(
  island = "the nine statistics of the island",
  size = "allele-size range and M ratio",
  deme = "per deme",
  pair = "per pair of demes",
  spread = "spread over loci",
  snp = "SNP statistics of the pooled sample",
  sfs = "folded site-frequency spectrum",
  joint_sfs = "joint folded spectra of pairs of demes",
  f3 = "f3 statistics",
  f4 = "f4 statistics",
  other = "other columns"
)

# In a choice of statistics, the name of a group that is not itself a column
# stands for the columns of that group among `columns`, in their order
# (abc_input(statistics = c("island", "pair"))). A group without columns
# there is left as it is, for the caller's check to name.
expand_statistic_groups <- function(statistics, columns) {
  if (!is.character(statistics)) return(statistics)
  groups <- statistic_group_of(columns)
  expanded <- lapply(statistics, function(name) {
    if (is.na(name) || !(name %in% union(statistic_groups, snp_statistic_groups)) ||
        name %in% columns) {
      return(name)
    }
    of_group <- columns[groups == name]
    if (length(of_group) == 0L) name else of_group
  })
  unlist(expanded, use.names = FALSE)
}
