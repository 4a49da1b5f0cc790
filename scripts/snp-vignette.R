# The data of the vignette "snp": an observed SNP data set written as a VCF
# file from a simulated one, and the reference table of its two scenarios,
# precomputed so that the vignette builds in well under a minute.
#
# The observed data: 4 sampled demes of an island of 20 (theta 1.5 per locus,
# M 3), 12 diploid individuals per deme, 6,000 RAD loci of one SNP; 4% of the
# genotypes set missing at random; then, as a SNP pipeline filters after
# calling, the sites whose minor allele is carried by less than 5% of the
# typed copies are dropped, and the first 1,500 that remain are written.
# The reference table: 1,000 data sets per scenario (an island of 4 demes,
# all sampled, and one of 20 demes), on the design of that VCF.
#
#   R_LIBS=build/rlib Rscript scripts/snp-vignette.R
suppressPackageStartupMessages(library(Tarnwick))
out <- file.path("inst", "extdata")
seed <- 2712L
set.seed(seed)

demes <- c("north", "east", "south", "west")
individuals <- 12L
loci <- 6000L
simulated <- simulate_island_model(data.frame(mutation = 1.5, migration = 3), "snp", npop = 20,
                                   nsampled = 4, sample_size = 2L * individuals, nloci = loci,
                                   genotypes = TRUE, progress = FALSE)
genes <- attr(simulated, "genotypes")
# copies 2i - 1 and 2i of a deme at a locus are individual i
genes$individual <- sprintf("%s_%02d", demes[genes$deme],
                            (stats::ave(genes$allele, genes$deme, genes$locus,
                                        FUN = seq_along) + 1L) %/% 2L)
genotype <- tapply(genes$allele, list(genes$locus, genes$individual), function(a)
  paste(a, collapse = "/"))
missing <- matrix(stats::runif(length(genotype)) < 0.04, nrow = nrow(genotype))
genotype[missing] <- "./."
ones <- function(g) ifelse(g == "./.", NA, (g == "0/1") + (g == "1/0") + 2 * (g == "1/1"))
alt <- rowSums(ones(genotype), na.rm = TRUE)
typed <- 2 * rowSums(genotype != "./.")
minor <- pmin(alt, typed - alt)
kept <- which(minor >= 1 & minor >= 0.05 * typed)
stopifnot(length(kept) >= 1500L)
kept <- kept[seq_len(1500)]
genotype <- genotype[kept, , drop = FALSE]
vcf <- c("##fileformat=VCFv4.2",
         sprintf("##source=Tarnwick %s, scripts/snp-vignette.R, seed %d",
                 utils::packageVersion("Tarnwick"), seed),
         "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">",
         paste(c("#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO", "FORMAT",
                 colnames(genotype)), collapse = "\t"),
         paste(sprintf("rad%04d\t50\trad%04d_50\tA\tG\t.\tPASS\t.\tGT", kept, kept),
               apply(genotype, 1, paste, collapse = "\t"), sep = "\t"))
connection <- gzfile(file.path(out, "snp_example.vcf.gz"), "w")
writeLines(vcf, connection)
close(connection)
utils::write.csv(data.frame(individual = colnames(genotype),
                            population = sub("_[0-9]+$", "", colnames(genotype))),
                 file.path(out, "snp_example_populations.csv"), row.names = FALSE)

# The reference table on the design of the file as the vignette reads it.
populations <- utils::read.csv(file.path(out, "snp_example_populations.csv"))
observed_genes <- snp_genotypes(file.path(out, "snp_example.vcf.gz"), populations)
design <- island_design(observed_genes)
statistics <- c("snp", "deme", "pair", "sfs")
snp <- snp_settings(maf = 0.05, monomorphic = "drop")
prior <- list(mutation = c(0.2, 5), migration = c(0.3, 30), distribution = "log-uniform")
scenarios <- list(
  four_demes = c(list(model = "snp", npop = 4, design = design, snp = snp,
                      statistics = statistics), prior),
  twenty_demes = c(list(model = "snp", npop = 20, design = design, snp = snp,
                        statistics = statistics), prior))
table <- simulate_scenarios(scenarios, nsets = 1000, progress = FALSE,
                            cl = min(8L, parallel::detectCores()))
saveRDS(table, file.path(out, "snp_reference.rds"), compress = "xz")
cat(sprintf("%d sites written; a table of %d rows x %d columns\n", nrow(genotype), nrow(table),
            ncol(table)))
