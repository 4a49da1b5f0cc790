\name{write_demes}
\alias{write_demes}
\alias{read_demes}
\title{Demographic models to and from the Demes format}
\description{
  \code{write_demes()} writes a model made by \code{\link{demography}} in
  the Demes format (Gower et al. 2022), the YAML standard for demographic
  models that several simulators and drawing tools read;
  \code{read_demes()} reads such a file into a model. Demes counts in
  absolute units, so both need the reference size N of this package's time
  scale. Both need the yaml package.
}
\usage{
write_demes(demography, file, N, generation_time = 1, values = list(),
            overwrite = FALSE, mutation_rate = NULL)
read_demes(file, N, sampled = NULL, mutation_rate = NULL)
}
\arguments{
  \item{demography}{the model.}
  \item{file}{the file to write or read, or a connection;
    \code{NULL} for \code{write_demes()} to return the text instead.}
  \item{N}{the reference size N, in individuals. \code{write_demes()} may
    take it from \code{mutation_rate} instead (below).}
  \item{generation_time}{years per generation: 1 writes times in
    generations, any other value in years with that generation time.}
  \item{values}{the value of every parameter of the model (a named list or
    a row of a prior), since a Demes file holds numbers only.}
  \item{overwrite}{whether an existing \code{file} may be replaced; by
    default it is left as it was and the call is refused.}
  \item{mutation_rate}{\code{NULL}, or the mutation rate mu per locus and
    generation. \code{write_demes()} keeps it in the file's \code{metadata};
    without \code{N}, it takes N = theta / (4 mu) from the mutation
    parameter theta in \code{values} (\code{values$mutation}, as in a row of
    a prior or of a posterior sample), and with both, the three must agree
    (theta = 4 N mu). \code{read_demes()} gives the model the attribute
    \code{"theta"}, 4 N mu, from this rate or else from the one that the
    file's metadata holds.}
  \item{sampled}{\code{NULL}, or the names of the sampled demes (demes of
    the file that exist at time 0), in the order of the rows of a matrix of
    sample sizes. \code{NULL} takes those of the model written, for a file
    of \code{write_demes()}, and otherwise every deme that exists at time 0,
    in the order of the file.}
}
\details{
  A time t becomes 4 N t generations (times \code{generation_time} in
  years), a size s becomes N s individuals and a migration rate M (a
  lineage of deme i moving to deme j back in time) becomes the rate M / (4
  N) of migrants from source j into destination i per generation.
  \code{merge_demes(t, from, to)} is the deme \code{from} starting at t
  from the single ancestor \code{to}; \code{admixture(t, from, to, p)} a
  pulse at t from source \code{to} into destination \code{from} of
  proportion p, except that the admixture events of \code{from} at the time
  of its merge, before it, make a deme of several ancestors (its
  \code{ancestors} and \code{proportions}); growth an exponential epoch,
  linear growth a linear one. A deme comes after its ancestors in the file,
  and pulses at one time are listed in the reverse of the order of their
  events, since Demes applies them forwards in time. The order of the demes
  of the model, its sampled demes and when its migration is an island's go
  in the file's \code{metadata} (under \code{tarnwick}). A deme that grows
  in its oldest epoch cannot be written (Demes needs a constant size back to
  a deme's start).

  Reading does the reverse: every deme of the file is a deme of the model
  (one that ends before time 0 is an unsampled deme that no lineage reaches
  before its end), a deme that starts from several ancestors sends its
  lineages to each with its proportion, and each interval between the
  start and end times of the migrations has its own matrix
  (\code{migration_change()}), except where only the rates of demes that
  have ended change. A migration without \code{start_time} or
  \code{end_time} lasts while all its demes exist, and a deme of one
  ancestor without \code{start_time} starts when its ancestor ends, as in
  Demes. Pulses at one time apply, going back, from the last listed to the
  first. Equal rates between all the demes alive are
  \code{island_migration()} (unless the file of \code{write_demes()} says
  the model's migration was a matrix). Constant, exponential and linear
  epochs convert (a linear epoch into \code{size_change()} and
  \code{linear_growth()} at its end time); \code{defaults} are taken into
  account for demes, epochs (those of the graph and those of each deme),
  migrations and pulses. What a model cannot hold is refused with an error
  naming it: a \code{selfing_rate} or \code{cloning_rate} other than 0, a
  size function other than these three, a size that changes in an epoch
  with no start; and so is a file that breaks the rules of Demes (an epoch
  other than the last without \code{end_time}, end times out of order, a
  constant epoch of two sizes, a start time without ancestors, a migration
  rate outside [0, 1] or missing,
  proportions of ancestors that do not add up to 1, or of a pulse to more
  than 1, an unknown deme, a field that is not a number). Numbers such as
  \code{1e-3}, which YAML 1.2 (that of Demes) reads as numbers and the yaml
  package as text, are taken as numbers. Written and read back, a model gives the same
  model and file and, with N a power of two (every conversion then exact),
  the same table for the same seed; the proportions of a deme of several
  ancestors are products and quotients of those of its admixture events,
  which may differ from them in the last bit.

  The mutation parameter theta = 4 N mu is not part of a model: it is a
  column of the prior (\code{mutation}). So a model fitted by ABC, with
  theta estimated and a mutation rate known from elsewhere, is written in
  absolute units by \code{write_demes(model, file, values = estimates,
  mutation_rate = mu)}: N = theta / (4 mu) individuals, and the rate goes
  in the file with the model; Demes has no field for it.
}
\value{
  \code{write_demes()}: the graph written, invisibly (or the text, for
  \code{file = NULL}). \code{read_demes()}: a model, with the attribute
  \code{"theta"} when a mutation rate is known.
}
\seealso{\code{\link{demography}}}
\examples{
if (requireNamespace("yaml", quietly = TRUE)) {
  split <- demography(c(A = 1, B = 0.5), migration = island_migration(1),
                      events = merge_demes("t", "B", "A"))
  cat(write_demes(split, NULL, N = 1000, values = list(t = 0.2)))
  file <- tempfile(fileext = ".yaml")
  write_demes(split, file, N = 1000, values = list(t = 0.2))
  print(read_demes(file, N = 1000))
  # theta 2 and a mutation rate of 5e-4 per generation: N = 1000.
  estimates <- list(mutation = 2, t = 0.2)
  write_demes(split, file, values = estimates, mutation_rate = 5e-4, overwrite = TRUE)
  print(attr(read_demes(file, N = 1000), "theta"))
  unlink(file)
}
}
