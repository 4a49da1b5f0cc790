# island_design(): the sample of an observed data set (which demes, which
# loci, how many gene copies typed in each deme at each locus), so that every
# simulated data set can have exactly that sample, gaps included, and its
# statistics be comparable with the observed ones.

island_design <- function(x, demes = NULL, ploidy = 2L, pop = NULL, loci = NULL) {
  call <- sys.call()
  check_given(missing_arguments("x"), call)
  genotypes <- read_genotypes(x, "x", NULL, demes, ploidy, call, units = FALSE, pop = pop,
                              loci = loci)
  new_island_design(table(genotypes$deme, genotypes$locus))
}

new_island_design <- function(counts) {
  sample_size <- matrix(as.integer(counts), nrow = nrow(counts),
                        dimnames = list(rownames(counts), colnames(counts)))
  structure(list(demes = rownames(counts), loci = colnames(counts),
                 sample_size = sample_size),
            class = "island_design")
}

print.island_design <- function(x, ...) {
  n <- x$sample_size
  typed <- n[n > 0L]
  cat(sprintf("Island design: %d sampled deme%s, %d loc%s, %s gene copies typed\n",
              nrow(n), if (nrow(n) == 1L) "" else "s", ncol(n), if (ncol(n) == 1L) "us" else "i",
              format(sum(n), big.mark = ",")))
  gaps <- sum(n == 0L)
  cat(sprintf("  copies per deme and locus: %d to %d (median %s); %s\n", min(typed), max(typed),
              format(stats::median(typed)),
              if (gaps == 0L) "no gaps" else sprintf("%d of %d without any copy", gaps, length(n))))
  show <- function(label, values) {
    text <- paste(values, collapse = " ")
    if (nchar(text) > 68L) text <- paste0(substr(text, 1L, 64L), " ...")
    cat(sprintf("  %s: %s\n", label, text))
  }
  show("demes", x$demes)
  show("loci", x$loci)
  cat("  (the counts: $sample_size; simulate with simulate_island_model(..., design = ))\n")
  invisible(x)
}

# The sample settings of simulate_island_model() taken from a design: one row
# of the count matrix per sampled deme, one column per locus.
design_settings <- function(design, npop, call) {
  n <- if (inherits(design, "island_design")) design$sample_size
  valid <- is.matrix(n) && is.integer(n) &&
    nrow(n) >= 1L && ncol(n) >= 1L && !anyNA(n) && all(n >= 0L) &&
    all(rowSums(n) > 0L) && all(colSums(n) > 0L)
  if (!valid) {
    stop_argument(paste0("'design' must be an island_design object, as made by island_design(), ",
                         "with at least one gene copy in every deme and at every locus"), call)
  }
  if (nrow(n) > npop) {
    stop_argument(sprintf(paste0(
      "'npop' (%d) must be at least the number of sampled demes of 'design' (%d): the ",
      "island holds the sampled demes and possibly more"), npop, nrow(n)), call)
  }
  list(nsampled = nrow(n), sample_size = n, nloci = ncol(n))
}
