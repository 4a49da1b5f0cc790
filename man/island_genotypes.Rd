\name{island_genotypes}
\alias{island_genotypes}
\title{Observed genotypes as one table of gene copies}
\description{
Reads observed genotypes from an adegenet \code{genind} object, a Genepop,
FSTAT, STRUCTURE or Genetix file, a hierfstat data frame or a long data
frame, and returns them as one
table with a row per typed gene copy. \code{\link{island_stats}} and
\code{\link{island_design}} read their input the same way, so the same data
give the same statistics and the same design whatever the format.
}
\usage{
island_genotypes(x, repeat_size = NULL, demes = NULL, ploidy = 2L, pop = NULL,
                 loci = NULL)
}
\arguments{
\item{x}{the genotypes, in one of these formats:
  \describe{
    \item{a \code{genind} object}{of package adegenet (codominant markers,
      populations set with \code{adegenet::pop()}), read with adegenet's
      accessors; the allele names must be numbers, such as fragment lengths.
      An allele \code{"00"} or \code{"000"}, which adegenet's readers make of
      the untyped half of a genotype such as \code{0012}, is a copy not typed,
      with a warning, so that the object gives the statistics of its file;}
    \item{the path of a Genepop file}{(any file name): a title line, the locus
      names (one per line, or several on a line separated by commas), then
      each population opened by a POP line and holding one line per
      individual, \code{name, genotype genotype ...}, one genotype per locus.
      As Genepop reads them, a POP line is any line that starts with
      \code{pop} in any case (\code{POP}, \code{Pop}, \code{Population 2},
      \code{pop: north}) and is not an individual. Alleles are written with 2 or 3 digits, the same throughout the
      file; a genotype holds one allele (haploid) or two (diploid), so
      \code{0812} and \code{008012} are both the diploid genotype 8/12, and
      \code{08} or \code{008} the haploid allele 8. An allele \code{0}
      (\code{00}, \code{000}) is a gene copy not typed; in \code{0012} only the
      copy 12 is typed. As Genepop names them, each population is named
      after its last individual; where these names do not tell the
      populations apart (repeated or empty names, a population without
      individuals), the populations are numbered \code{"1"}, \code{"2"},
      \ldots in the order of the file;}
    \item{the path of an FSTAT file}{(\code{.dat}, or any name when its first
      line is four numbers): the numbers of populations and of loci, the
      highest allele and the digits of an allele (1, 2 or 3), one locus name
      per line (the whole line, spaces included), then one line per individual, its population number followed
      by one genotype per locus, two alleles packed into one number
      (\code{0814} or \code{814} for 8/14 with 2 digits; 0 for a copy not
      typed, so \code{0014} is one typed copy). Populations are labelled by
      their numbers, individuals have no names (\code{NA});}
    \item{the path of a STRUCTURE file}{(\code{.str}, \code{.stru}): an
      optional first line of marker names, then one line per individual with
      two allele columns per locus, or two lines per individual under the
      same label with one; each line starts with the individual's label and
      its population (a number, by which the population is labelled), and
      \code{-9} is a copy not typed. With marker names, one line per
      individual holding one allele per locus is haploid. With marker names,
      the genotypes are the last columns of a diploid file, and the columns
      between the population and them (\code{POPFLAG}, \code{LOCDATA},
      phenotypes) are not read, with a warning naming them (a marker name left
      out of the first line looks the same); without marker names, every column after the
      population is read as alleles, and a first one holding the same value on
      every line (as \code{POPFLAG} does, in adegenet's
      \code{nancycats.str}) is read with a warning;}
    \item{the path of a Genetix file}{(\code{.gtx}, or any name when its first
      two lines are single numbers): the numbers of loci and of populations
      (each may be followed by a note, as Genetix writes them);
      for each locus its name and a line of its alleles; for each population
      its name (which labels it, one name per population),
      its number of individuals, then one line
      per individual, its name in the first 10 characters and one genotype
      per locus of two 3-digit alleles (\code{000} for a copy not typed);}
    \item{a hierfstat data frame}{the population in the first column, then one
      column per locus holding each genotype as one whole number, with the two
      alleles packed with the same number of digits (\code{135143} for 135 and
      143, \code{1214} for 12 and 14): as many digits per allele as half the
      digits of the largest value of the diploid loci, as hierfstat reads them.
      \code{NA} or an allele 0 is a gene copy not typed. Haploid loci hold one
      allele per value (give \code{ploidy = 1}, or one ploidy per locus). A
      frame with several columns of levels before its loci, as hierfstat's own
      data sets have (\code{gtrunchier}: \code{Locality}, \code{Patch};
      \code{exhier}: \code{lev1} to \code{lev4}), is read once \code{pop}
      and \code{loci} say which columns are which; until then it is refused,
      naming the columns taken for levels (columns whose values group the
      individuals in blocks and read as single alleles, not genotypes), and so
      is a first column that reads as genotypes while another reads as
      levels;}
    \item{a long data frame}{with one row per gene copy and the columns
      \code{deme}, \code{locus} and \code{allele} (and optionally
      \code{individual}); rows with a missing value are dropped with a
      warning. A column \code{set} holding more than one value (the
      genotypes of several simulated data sets, as
      \code{genotypes = TRUE} returns them) is refused: give one set.}
  }
  Demes and loci are taken in the order of the file or of the object, in the
  order of the levels of a factor, otherwise in sorted order of their labels.}
\item{repeat_size}{\code{NULL}, or the repeat length in base pairs that turns
  fragment lengths into numbers of repeats: one whole number for all loci, or
  one per locus (in the order of the loci, or named by them); 1 keeps a
  locus's values as they are. Only for alleles coded as fragment lengths:
  Genepop and FSTAT files often code alleles as indices (\code{01},
  \code{02}, \ldots, as adegenet's \code{nancycats.gen} and
  \code{nancycats.dat} do), which carry no size and take \code{NULL} or 1.
  See Details.}
\item{demes}{\code{NULL} for all demes of the data, or the labels of the demes
  to keep, in the order wanted.}
\item{ploidy}{for a hierfstat data frame only: 2 (two alleles packed into each
  value, the default) or 1 (haploid), or one of them per locus column (in the
  order of the loci, or named by them), for a frame that holds diploid and
  haploid loci. The other formats carry their ploidy. A column read as diploid
  whose values are mostly below the width of one allele (a single allele) is
  refused: it is a haploid locus or a column of levels.}
\item{pop}{for a hierfstat data frame only: the column of populations, by
  name or position (the first column not among \code{loci} by default), or
  several columns of nested levels, the highest first, whose combinations are
  the populations (labelled \code{"1/2/1"}), for levels numbered afresh
  within each higher level.}
\item{loci}{for a hierfstat data frame only: the locus columns, by names or
  positions, in the order wanted (all columns but \code{pop} by default).}
}
\details{
The statistics of allele size (\code{tot_var_sze}, \code{avg_var_sze}) are
meant for numbers of repeats, as the stepwise mutation model counts them.
Fragment lengths in base pairs make them larger by the square of the repeat
length. With \code{repeat_size}, each allele becomes its number of repeats
counted from the locus's ladder, the lengths a whole number of repeats apart
from those of most gene copies at the locus; only differences between alleles
matter to the statistics, so the origin of the count is immaterial. An allele
off the ladder (a length not a whole number of repeats from the others, such
as a 1-base-pair variant of a dinucleotide) is rounded to the nearest repeat
(upwards when halfway), which may join it to another allele; these alleles are
counted and reported in a warning and in the attribute \code{"off_ladder"}.
Where more than 5\% of the gene copies of a locus are off its ladder, the
values are not lengths of that repeat, and the conversion is refused naming
the locus and the share, rather than rounding them.

Indices and sizes are told apart by their values: allele indices number the
alleles of a locus 1, 2, 3, \ldots (small, mostly consecutive values), as
repeat counts are too, while fragment lengths are rarely below 100 base pairs
and lie a repeat apart. A locus whose values are all below 100 and mostly
consecutive is never converted with a repeat size above 1: the conversion is
refused naming the locus, since it would merge alleles and scramble their
order; a locus of a single value is converted, since no statistic depends on
its unit. Statistics of allele counts (numbers of alleles, gene diversity,
Shannon index, F_ST) are the same under either coding; the variances and
ranges of allele size are in repeats only for repeat counts or for fragment
lengths with their repeat size.

Without \code{repeat_size}, a warning is given when the values of a locus look
like fragment lengths: all at least 50, differing by multiples of 2 or more.
Give \code{repeat_size = 1} to keep such values as they are without the
warning.

What cannot be read is named in the error: the line and field of a Genepop
file (a misspelt or missing first POP line is named as such, not by the
individuals after it; when every individual holds the same wrong number of
genotypes, the lines of locus names are named), the row and column of a hierfstat data frame, the locus and allele of a
\code{genind} object. A deme or locus of a file or object without any typed
gene copy is left out with a warning, and so are the individuals of a
\code{genind} object or of a hierfstat data frame whose population is
missing (\code{NA}).

Files are read by this package's own readers rather than by adegenet's:
\code{adegenet::read.genepop()} requires the extension \code{.gen}, does not
read haploid genotypes, and, like \code{read.fstat()} and
\code{read.genetix()}, takes the 0 of a half-typed genotype such as
\code{0012} for an allele; \code{read.structure()} needs the numbers of
individuals and loci and the layout of the columns, and asks for them at the
console. None of them names the line of a fault. A file's format is taken
from its extension (\code{.gen}, \code{.dat}, \code{.str}, \code{.gtx}),
otherwise from its first lines, and is otherwise Genepop. Fields may be separated by spaces or tabs, and lines end as on
any system (Windows, Unix); a UTF-8 byte-order mark at the start of a file is
passed over, in any locale. Files are read as UTF-8; in a UTF-8 locale,
lines that are not (names with accents saved by older Windows programs) are
read as Windows-1252 (Latin-1) text, with a warning naming them.

The populations keep the names their format gives them, so that the same
data in several formats give the same design and statistics: the population
names of a \code{genind} object (as \code{adegenet::read.genepop()} gives
them), the last individual of each Genepop population (Genepop's own
convention), the population lines of a Genetix file, the labels of a
hierfstat or long data frame; FSTAT and STRUCTURE files number them.
}
\value{
A data frame with one row per typed gene copy and the columns \code{deme}
(a factor), \code{individual} (\code{NA} where the input has no names),
\code{locus} (a factor) and \code{allele} (integer, in repeats if
\code{repeat_size} is given), ordered by locus, deme and individual, the
copies of an individual in increasing order. If alleles were off the repeat
ladder, the attribute \code{"off_ladder"} is a data frame with one row per
such allele: \code{locus}, \code{allele} (as given), \code{copies} and
\code{repeats} (the number of repeats it was given).
}
\seealso{
\code{\link{island_stats}} for the statistics of observed genotypes,
\code{\link{island_design}} for the sample they define.
}
\examples{
# a Genepop file: two colonies, two microsatellite loci in base pairs
file <- tempfile(fileext = ".txt")
writeLines(c("Two colonies", "Loc1, Loc2",
             "POP", "a1 , 125129 117117", "a2 , 125125 000000",
             "POP", "b1 , 127129 117119", "b2 , 129131 119121"), file)
island_genotypes(file, repeat_size = 2)

# the same data as a hierfstat data frame
hierfstat <- data.frame(pop = c(1, 1, 2, 2), Loc1 = c(125129, 125125, 127129, 129131),
                        Loc2 = c(117117, NA, 117119, 119121))
identical(island_stats(hierfstat, repeat_size = 2), island_stats(file, repeat_size = 2))

if (requireNamespace("adegenet", quietly = TRUE)) {
  data("nancycats", package = "adegenet")
  head(island_genotypes(nancycats, repeat_size = 2))
}

# hierfstat's data sets hold columns of levels before the loci: pop and loci
# say which columns are which
if (requireNamespace("hierfstat", quietly = TRUE)) {
  data("gtrunchier", package = "hierfstat")
  print(island_design(gtrunchier, pop = "Patch", loci = 3:8))
  data("exhier", package = "hierfstat")
  island_stats(exhier, pop = c("lev1", "lev2", "lev3", "lev4"), loci = c("loc1", "haplo"),
               ploidy = c(loc1 = 2, haplo = 1))
}
}
\keyword{manip}
