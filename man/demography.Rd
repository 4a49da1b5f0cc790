\name{demography}
\alias{demography}
\alias{island_migration}
\alias{stepping_stone}
\alias{hierarchical_migration}
\alias{size_change}
\alias{growth}
\alias{linear_growth}
\alias{migration_change}
\alias{merge_demes}
\alias{admixture}
\alias{print.tarnwick_demography}
\alias{plot.tarnwick_demography}
\title{Demographic models: demes, migration and events in time}
\description{
  \code{demography()} builds a model of named demes with their own sizes,
  migration between them (an island, a stepping stone in a ring, a line or
  a two-dimensional torus, a hierarchical island of groups of demes, or a
  matrix of rates) and events at times in the
  past: size changes, exponential or linear growth, a new migration, merges (a split
  forwards in time) and pulses of admixture. \code{\link{simulate_demography}}
  simulates reference tables under it. Every number of a model may be the
  name of a parameter instead, a column of the prior, so that a prior or a
  scenario draws it.
}
\usage{
demography(sizes, sampled = names(sizes), migration = NULL, events = list(),
           conditions = character())
island_migration(M)
stepping_stone(M, shape = "ring")
hierarchical_migration(within, between, groups)
size_change(time, deme, size)
growth(time, deme, rate)
linear_growth(time, deme, rate)
migration_change(time, migration)
merge_demes(time, from, to)
admixture(time, from, to, proportion)
\method{plot}{tarnwick_demography}(x, values = list(), max_time = NULL, ...)
}
\arguments{
  \item{sizes}{the demes, named, with their sizes relative to the reference
    size N (1 = N): a named numeric vector, or a named list whose entries
    are numbers or parameter names.}
  \item{sampled}{the names of the sampled demes, in the order that the rows
    of a matrix of sample sizes follow. The others are unsampled demes that
    lineages may reach.}
  \item{migration}{\code{NULL} (none), \code{island_migration(M)},
    \code{stepping_stone(M, shape)},
    \code{hierarchical_migration(within, between, groups)}, or a square
    matrix whose entry
    \code{[i, j]} is the backward rate at which a lineage of deme \code{i}
    moves to deme \code{j} (asymmetric rates allowed; rows and columns in
    the order of \code{sizes}, named after the demes or unnamed). A
    character matrix may hold parameter names, with its numbers written as
    text.}
  \item{events}{a list of events (or one event; \code{NULL} or an empty
    list for none).}
  \item{conditions}{comparisons between parameters, such as
    \code{"t1 < t2"} or \code{"exp(t1) < 2 * t2"} (terms made of the
    parameters, numbers and functions of base R). A drawn prior redraws the rows that break one (see
    \code{\link{simulate_demography}}); a given prior with such a row is
    refused.}
  \item{M}{the total rate 4Nm at which a lineage leaves its deme (a number
    of at least 0, or a parameter name). Under the island it goes to each
    other deme alike; in a stepping stone it goes to each neighbour alike.}
  \item{shape}{\code{"ring"}, \code{"line"} (the end demes have one
    neighbour, which takes all of M), or \code{c(rows, cols)} for a torus
    whose demes fill the rows one after the other (deme
    \code{(r - 1) * cols + c} at row r, column c), each with four
    neighbours.}
  \item{within, between}{for the hierarchical island, the total rates (each
    a number of at least 0 or a parameter name) at which a lineage leaves
    its deme for the other demes of its group, each alike, and for the
    demes of the other groups, each alike (so \code{between} is shared
    among all demes outside the group, not first among the groups).}
  \item{groups}{a list of character vectors of deme names, named after the
    groups; every deme of the model in exactly one group. A deme alone in
    its group has nowhere to go at rate \code{within}.}
  \item{time}{the time of the event, back from the present, in units of 4N
    generations (a number of at least 0 or a parameter name).}
  \item{deme, from, to}{deme names.}
  \item{size}{the new size of \code{deme} relative to N; its growth stops.}
  \item{rate}{the growth rate r. For \code{growth()}: from \code{time}
    back, the size is its size at \code{time} times exp(-r (t - time)), so a
    positive rate is a deme that grew forwards in time (negative rates are
    allowed, except in the oldest epoch of a deme, where its size would grow
    without bound back in time: such a model is refused when built, or for
    the first row of a prior that gives it, before anything runs). For \code{linear_growth()}: the size is its
    size at \code{time} less r (t - time), r in sizes relative to N per unit
    of time (4N generations); a later size event of the deme
    (\code{size_change()}, \code{growth()}, \code{linear_growth()}) or its
    merge must end it, and by then its size must still be above 0 (both
    checked for every row of a prior before anything runs).}
  \item{x}{a model.}
  \item{values}{for \code{plot()}: the value of every parameter (a named
    list or vector, or a row of a prior), one number each, checked as a
    row of a prior is: against the rule of its role, then for merges into
    a deme that has ended and for growth that leaves a size unbounded or
    at 0.}
  \item{max_time}{the top of the picture, in units of 4N generations (a
    finite number above 0); by default a quarter above the last event.}
  \item{...}{passed to \code{title()}.}
  \item{proportion}{the probability that each lineage of \code{from} moves
    to \code{to} at \code{time} going back: forwards in time, the share of
    \code{from} that came from \code{to} in the pulse. A proportion of 1
    empties \code{from}, as a merge does, but the deme lives on.}
}
\details{
  Units are those of \code{\link{simulate_island_model}} and of ms and
  scrm: time in units of 4N generations, a pair of lineages in a deme of
  relative size s coalesces at rate 2 / s (so within a deme of size 1 at
  rate 2), migration rates are 4Nm, and the mutation parameter theta = 4N mu.
  A plain island of \code{npop} demes of size 1 through \code{demography()}
  gives, for the same seed, the very table of \code{simulate_island_model()}.

  \code{merge_demes(time, from, to)}: going back in time the lineages of
  \code{from} move to \code{to} and \code{from} ends (no migration to or from
  it afterwards): forwards in time, \code{from} split from \code{to}. Events
  at the same time apply in the order given. A migration set by
  \code{migration_change()} holds until the next one. A size change at time
  0 sets the size from the start.

  The elements map onto scrm's (and ms's) options as follows, with every
  deme's sample in \code{-I} and times and rates unchanged:
  \tabular{ll}{
    \code{sizes} \tab \code{-n i size} \cr
    \code{island_migration(M)} \tab \code{-I npop n1 ... M} \cr
    \code{stepping_stone()}, \code{hierarchical_migration()}, a matrix \tab \code{-m i j M[i, j]} for each pair (or \code{-ma}) \cr
    \code{size_change(t, i, s)} \tab \code{-en t i s} \cr
    \code{growth(t, i, r)} \tab \code{-eg t i r} \cr
    \code{linear_growth(t, i, r)} \tab none: scrm and ms have no linear epochs \cr
    \code{migration_change(t, ...)} \tab \code{-ema t npop ...} (or \code{-eM t M} for an island) \cr
    \code{merge_demes(t, i, j)} \tab \code{-ej t i j} \cr
    \code{admixture(t, i, j, p)} \tab \code{-eps t i j 1-p} (scrm: the share that stays) \cr
  }
  One difference: after \code{merge_demes()} no lineage migrates to the
  deme that ended, while ms keeps migration rates into it unless they are
  reset.

  A parameter name is a syntactic R name that does not begin the name of an
  argument of \code{simulate_demography()} (not \code{s}, which R would
  take for \code{sample_size}, nor \code{model}), since its range is
  passed there by name.

  A model is refused before anything runs, with an error naming the deme,
  event or parameter, when a deme is unknown, a value is out of range, a
  merge goes into a deme that has ended, a sampled deme ends at time 0,
  growth leaves a deme's size unbounded or at 0 in its oldest epoch,
  some sampled lineages can never meet (no path of migration and no later
  merge), or the expected number of events per genealogy is beyond
  \code{getOption("tarnwick.max_events")}, of the order of 10^9 by default
  (the estimate is in the message; \code{Inf} lifts the bound). Checks that depend on a
  parameter's value are made for every row of a prior before its first row
  is simulated.

  \code{plot()} draws each deme as a bar over time (the present at the
  bottom; sampled demes darker), as wide as the square root of its size, so
  that a bottleneck stays visible, narrowing or widening through growth
  (exponential or linear);
  merges as solid arrows from the deme that ends, pulses as dashed arrows
  with their proportion, and migration as grey arrows in the middle of each
  epoch (for models of up to 30 demes). \code{\link{write_demes}} writes a
  model in the Demes format.

  \code{print()} lists the demes, the migration, the events in time order
  (events timed by a parameter after those timed by a number, in the order
  given, since their order may change from row to row), the parameters and
  the conditions.
}
\value{
  \code{demography()}: an object of class \code{"tarnwick_demography"}.
  The migration and event constructors return the pieces it takes.
}
\seealso{\code{\link{simulate_demography}}, \code{\link{write_demes}}}
\examples{
# Two sampled demes of a stepping-stone ring of 6, with a bottleneck of the
# first one going back, at a time drawn from the prior.
ring <- demography(sizes = setNames(rep(1, 6), paste0("d", 1:6)),
                   sampled = c("d1", "d4"),
                   migration = stepping_stone("M", "ring"),
                   events = list(size_change("t_b", "d1", 0.1),
                                 size_change(2, "d1", 1)))
ring

# Cattle breeds of two continents: migration mostly within a continent.
breeds <- demography(sizes = c(EU1 = 1, EU2 = 1, EU3 = 1, AF1 = 1, AF2 = 1),
                     migration = hierarchical_migration(
                       within = "M_w", between = 0.1,
                       groups = list(Europe = c("EU1", "EU2", "EU3"),
                                     Africa = c("AF1", "AF2"))))
breeds

# Two groups that split t ago: going back, B merges into A.
split <- demography(sizes = c(A = 1, B = 1), events = merge_demes("t", "B", "A"))
split
plot(split, values = list(t = 0.5))

# A deme that grew linearly from size 0.2 at time 0.5 to 1 today.
expansion <- demography(sizes = c(A = 1),
                        events = list(linear_growth(0, "A", 1.6),
                                      size_change(0.5, "A", 0.2)))
expansion
plot(expansion)
}
