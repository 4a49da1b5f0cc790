# SNP genotypes: VCF (vcfR objects or files read through vcfR), adegenet's
# genlight, genind objects of biallelic loci, and long tables of alleles 0
# and 1, all into the long genotype table of readers_table.R with one locus
# per site and alleles 0 (the reference, or the first allele) and 1. A
# missing genotype holds no gene copy, so that the design of the data has one
# fewer individual's copies in that deme at that site. Multi-allelic sites
# are refused, naming the first: keep the biallelic ones first (for a vcfR
# object, x[vcfR::is.biallelic(x), ]).

snp_genotypes <- function(x, populations = NULL) {
  call <- sys.call()
  check_given(missing_arguments("x"), call)
  snp_genotypes_of(x, populations, call)
}

snp_genotypes_of <- function(x, populations, call) {
  if (is.character(x) && length(x) == 1L && !is.na(x)) {
    if (!file.exists(x) || dir.exists(x)) {
      stop_argument(sprintf("'x' must name an existing VCF file; there is no file %s", x), call)
    }
    need_package("vcfR", "reading a VCF file", call)
    x <- vcfR::read.vcfR(x, verbose = FALSE)
  }
  if (inherits(x, "vcfR")) return(genotypes_from_vcf(x, populations, call))
  if (inherits(x, "genlight")) return(genotypes_from_genlight(x, populations, call))
  if (inherits(x, "genind")) return(genotypes_from_snp_genind(x, populations, call))
  if (is.data.frame(x) && all(long_columns %in% names(x))) {
    if (!is.null(populations)) {
      stop_argument("a long table names its demes in column deme: leave out 'populations'",
                    call)
    }
    return(genotypes_from_long(x, "x", call))
  }
  stop_argument(paste0(
    "'x' must be a vcfR object, the path of a VCF file, an adegenet genlight or genind ",
    "object of biallelic loci, or a data frame with columns deme, locus and allele (0 or 1)"
  ), call)
}

# Labels for a message: the first few, quoted, and how many more.
quoted_labels <- function(labels, at_most = 5L) {
  labels <- as.character(labels)
  shown <- paste0("\"", utils::head(labels, at_most), "\"", collapse = ", ")
  if (length(labels) > at_most) sprintf("%s and %d more", shown, length(labels) - at_most) else
    shown
}

need_package <- function(package, what, call) {
  if (!requireNamespace(package, quietly = TRUE)) {
    stop_argument(sprintf("%s needs the package %s", what, package), call)
  }
}

# The population of each individual: from `populations` (a data frame with
# columns individual and population, or one label per individual in the
# order of the data), else from the data's own (`own`, NULL for none).
individual_populations <- function(individuals, populations, own, call) {
  if (is.null(populations)) {
    if (is.null(own)) {
      stop_argument(paste0(
        "the data name no populations: give 'populations', a data frame with columns ",
        "individual and population"
      ), call)
    }
    return(as.factor(own))
  }
  if (is.data.frame(populations)) {
    if (!all(c("individual", "population") %in% names(populations))) {
      stop_argument("'populations' must have columns individual and population", call)
    }
    twice <- populations$individual[duplicated(populations$individual)]
    if (length(twice) > 0L) {
      stop_argument(sprintf("'populations' names individual %s twice", twice[1]), call)
    }
    at <- match(individuals, as.character(populations$individual))
    if (length(individuals) > 0L && all(is.na(at))) {
      stop_argument(sprintf(paste0(
        "'populations' names none of the individuals of 'x' (%s); its column individual ",
        "holds %s"
      ), quoted_labels(individuals), quoted_labels(populations$individual)), call)
    }
    population <- populations$population
    labels <- if (is.factor(population)) levels(population) else sort(unique(as.character(population)))
    return(factor(as.character(population)[at], levels = labels))
  }
  if ((is.character(populations) || is.factor(populations)) &&
      length(populations) == length(individuals)) {
    return(as.factor(populations))
  }
  stop_argument(sprintf(paste0(
    "'populations' must be a data frame with columns individual and population, or one ",
    "population per individual (%d)"
  ), length(individuals)), call)
}

# The long table of a loci x individuals matrix of allele-1 copies (NA:
# missing) with the copies each individual holds at each locus.
snp_table_from_counts <- function(counts, ploidy, individuals, loci, population, call) {
  unplaced <- is.na(population)
  if (any(unplaced)) {
    warn_tarnwick(sprintf("dropped %d individual%s without a population: %s", sum(unplaced),
                          if (sum(unplaced) == 1L) "" else "s",
                          quoted_labels(individuals[unplaced])), call)
  }
  typed <- which(!is.na(counts) & rep(!unplaced, each = nrow(counts)), arr.ind = TRUE)
  copies <- ploidy[typed]
  cell <- rep(seq_len(nrow(typed)), copies)
  copy <- sequence(copies)
  allele <- as.integer(copy > copies[cell] - counts[typed][cell])
  site <- typed[cell, 1]
  individual <- typed[cell, 2]
  population <- droplevels(population)
  genotype_table(population[individual], individuals[individual],
                 factor(loci[site], levels = unique(loci)), allele, individual,
                 "'x'", call)
}

genotypes_from_vcf <- function(x, populations, call) {
  need_package("vcfR", "reading a vcfR object", call)
  ids <- vcfR::getID(x)
  if (anyDuplicated(ids[!is.na(ids)])) {
    # vcfR names the rows of its genotypes by ID and refuses IDs given twice;
    # without IDs it names them CHROM_POS, as the loci are named here then
    x@fix[, "ID"] <- NA_character_
  }
  # vcfR fails inside extract.gt() on a file of sites only, and reads a
  # file without GT as all missing
  if (ncol(x@gt) < 2L) stop_argument("'x' holds no samples (a VCF of sites only)", call)
  if (!any(grepl("(^|:)GT(:|$)", x@gt[, 1L]))) {
    stop_argument("'x' holds no genotypes (no GT field)", call)
  }
  gt <- vcfR::extract.gt(x, element = "GT", as.numeric = FALSE)
  if (is.null(gt) || ncol(gt) == 0L) stop_argument("'x' holds no genotypes (no GT field)", call)
  loci <- vcfR::getID(x)
  fix_loci <- paste(vcfR::getCHROM(x), vcfR::getPOS(x), sep = "_")
  loci <- ifelse(is.na(loci) | loci == ".", fix_loci, loci)
  if (anyDuplicated(loci)) loci <- fix_loci
  # Records at one position without IDs to tell them apart (a multi-allelic
  # site split into biallelic records) would be read as one locus holding
  # the copies of both.
  shared <- unique(loci[duplicated(loci)])
  if (length(shared) > 0L) {
    stop_argument(sprintf(paste0(
      "site %s of 'x' is given by more than one record (%d such positions), as a ",
      "multi-allelic site split into biallelic records is: SNP loci have two alleles; keep ",
      "one record per position, or give the records IDs of their own"
    ), shared[1], length(shared)), call)
  }
  alt <- vcfR::getALT(x)
  multi <- which(grepl(",", alt, fixed = TRUE))
  if (length(multi) > 0L) {
    stop_argument(sprintf(paste0(
      "site %s of 'x' is multi-allelic (%d such sites): SNP loci have two alleles; keep the ",
      "biallelic sites with x[vcfR::is.biallelic(x), ]"
    ), loci[multi[1]], length(multi)), call)
  }
  calls <- strsplit(as.vector(gt), "[/|]")
  ploidy <- lengths(calls)
  flat <- unlist(calls, use.names = FALSE)
  value <- suppressWarnings(as.integer(flat))
  # vcfR reads a missing genotype as NA
  known <- !is.na(value) | is.na(flat) | flat %in% c(".", "")
  if (!all(known)) {
    bad <- which(!known)[1]
    cell <- findInterval(bad, cumsum(c(1L, ploidy)))
    stop_argument(sprintf("site %s of 'x' holds the genotype allele \"%s\" (sample %s), not a number",
                          loci[(cell - 1L) %% nrow(gt) + 1L], flat[bad],
                          colnames(gt)[(cell - 1L) %/% nrow(gt) + 1L]), call)
  }
  beyond <- which(!is.na(value) & value > 1L)
  if (length(beyond) > 0L) {
    cell <- findInterval(beyond[1], cumsum(c(1L, ploidy)))
    stop_argument(sprintf(paste0(
      "site %s of 'x' has allele %d in a genotype: SNP loci have two alleles; keep the ",
      "biallelic sites with x[vcfR::is.biallelic(x), ]"
    ), loci[(cell - 1L) %% nrow(gt) + 1L], value[beyond[1]]), call)
  }
  owner <- rep(seq_along(calls), ploidy)
  ones <- tabulate(owner[!is.na(value) & value == 1L], length(calls))
  missing <- tabulate(owner[is.na(value)], length(calls)) > 0L | ploidy == 0L
  counts <- matrix(ifelse(missing, NA_integer_, ones), nrow = nrow(gt))
  ploidy <- matrix(ploidy, nrow = nrow(gt))
  individuals <- colnames(gt)
  # vcfR keeps samples that share a name; a table of populations by name
  # cannot tell them apart, and would place both in one population
  twice <- unique(individuals[duplicated(individuals)])
  if (length(twice) > 0L && is.data.frame(populations)) {
    stop_argument(sprintf(paste0(
      "'x' names sample %s more than once: 'populations' cannot place such samples by name; ",
      "rename them, or give one population per sample in the order of the file"
    ), twice[1]), call)
  }
  population <- individual_populations(individuals, populations, NULL, call)
  snp_table_from_counts(counts, ploidy, individuals, loci, population, call)
}

genotypes_from_genlight <- function(x, populations, call) {
  need_package("adegenet", "reading a genlight object", call)
  counts <- t(as.matrix(x))
  storage.mode(counts) <- "integer"
  individuals <- adegenet::indNames(x)
  if (is.null(individuals)) individuals <- as.character(seq_len(ncol(counts)))
  loci <- adegenet::locNames(x)
  if (is.null(loci) || anyDuplicated(loci)) loci <- paste0("L", seq_len(nrow(counts)))
  ploidy <- matrix(as.integer(rep(adegenet::ploidy(x), length.out = ncol(counts))),
                   nrow = nrow(counts), ncol = ncol(counts), byrow = TRUE)
  population <- individual_populations(individuals, populations, adegenet::pop(x), call)
  snp_table_from_counts(counts, ploidy, individuals, loci, population, call)
}

genotypes_from_snp_genind <- function(x, populations, call) {
  need_package("adegenet", "reading a genind object", call)
  alleles <- adegenet::nAll(x)
  multi <- which(alleles > 2L)
  if (length(multi) > 0L) {
    stop_argument(sprintf(paste0(
      "locus %s of 'x' has %d alleles (%d such loci): SNP loci have two alleles"
    ), names(alleles)[multi[1]], alleles[multi[1]], length(multi)), call)
  }
  tab <- adegenet::tab(x)
  locus_of <- adegenet::locFac(x)
  loci <- adegenet::locNames(x)
  # the copies of each locus's second allele (0 where the locus has one)
  second <- vapply(loci, function(l) {
    columns <- which(locus_of == l)
    if (length(columns) == 2L) tab[, columns[2]] else tab[, columns[1]] * 0L
  }, numeric(nrow(tab)))
  total <- vapply(loci, function(l) rowSums(tab[, locus_of == l, drop = FALSE]), numeric(nrow(tab)))
  counts <- t(matrix(as.integer(second), nrow = nrow(tab)))
  ploidy <- t(matrix(as.integer(total), nrow = nrow(tab)))
  ploidy[is.na(ploidy)] <- 0L
  individuals <- adegenet::indNames(x)
  population <- individual_populations(individuals, populations, adegenet::pop(x), call)
  snp_table_from_counts(counts, ploidy, individuals, loci, population, call)
}
