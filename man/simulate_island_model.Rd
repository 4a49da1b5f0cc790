\name{simulate_island_model}
\alias{simulate_island_model}
\title{Simulate a table of summary statistics under the island model}
\description{
  For every data set of a prior (a value of the mutation parameter and of
  the migration parameter), simulates \code{nloci} independent loci in a
  sample from an island of \code{npop} demes and returns the nine summary
  statistics of the data set, averaged over its loci: a reference table for
  Approximate Bayesian Computation. Samples may differ in size from deme to
  deme and from locus to locus, as the samples of real data do.
}
\usage{
simulate_island_model(prior, model, npop, nsampled = npop, sample_size, nloci,
                      dir = NULL, progress = interactive(), cl = NULL,
                      chunks = NULL, chunk = NULL,
                      branch_length = c("exact", "truncated"), k_alleles = 10L,
                      genotypes = FALSE, design = NULL, rate_shape = NULL,
                      gsm_shape = NULL, size_stats = FALSE,
                      statistics = "island", snp = NULL, ...)
}
\arguments{
  \item{prior}{the data sets: a data frame with numeric columns
    \code{mutation} and \code{migration}, and optionally \code{gsm_p},
    \code{rate_shape} and \code{gsm_shape} (see \sQuote{Mutation models of
    microsatellites}; other columns are ignored), such
    as the value of \code{\link{generate.prior}}; a numeric matrix of two
    columns, named \code{mutation} and \code{migration} or else taken in
    that order (a matrix that names only one of them is refused); or a whole number of data sets, drawn by
    \code{generate.prior} from the ranges given in \code{...}. Values must be
    finite and not negative. The mutation parameter is
    \eqn{\theta = 4N\mu}{theta = 4 N mu} per locus and the migration
    parameter \eqn{M = 4Nm}{M = 4 N m} per lineage, for demes of \eqn{N}
    diploid individuals, a mutation rate \eqn{\mu}{mu} per locus and
    generation and a fraction \eqn{m} of migrants per generation (see
    Details).}
  \item{model}{the mutation model: \code{"iam"} (infinite alleles),
    \code{"kam"} (K alleles, with \code{k_alleles} allelic states),
    \code{"smm"} (stepwise mutation, one repeat per mutation) or
    \code{"gsm"} (generalized stepwise mutation: geometric numbers of
    repeats, with the parameter \code{gsm_p} of the prior), or \code{"snp"}
    (infinite sites: SNP loci whose mutation parameter theta is the prior's
    \code{mutation}, with the settings \code{snp} and the statistics of
    \code{\link{snp_stats}}).}
  \item{npop}{number of demes of the island, at least 1.}
  \item{nsampled}{number of sampled demes, between 1 and \code{npop}; the
    sample is taken from the first \code{nsampled} demes.}
  \item{sample_size}{the numbers of gene copies sampled (twice the number of
    diploid individuals typed): one number for every sampled deme and locus
    (at least 1); one number per sampled deme, the same at every locus; or
    an integer matrix of \code{nsampled} rows (demes) and \code{nloci}
    columns (loci), where 0 means that the deme was not typed at that locus.
    Every locus needs at least one gene copy. With a vector or a matrix,
    \code{nsampled} defaults to its number of demes, and with a matrix
    \code{nloci} to its number of columns.}
  \item{nloci}{number of independent loci per data set, at least 1.}
  \item{dir}{\code{NULL}, or an existing directory in which the run's prior
    file \file{prior_val.in} and statistics table \file{sim_stats.out} are
    left, exactly as a single call of the native routine on the whole prior
    would have written them (the statistics printed with six decimals, the
    prior with 17 significant digits, as \code{\link{generate.prior}}
    writes it; a prior with further parameters, such as \code{gsm_p}, has
    them after the two on each line of \file{prior_val.in}).
    Existing files of these names are replaced, both together or neither
    (see \sQuote{Files} below).}
  \item{progress}{\code{TRUE} to show a text progress bar.}
  \item{cl}{where the chunks run: \code{NULL} in this R process, on R's
    own stream; a number of local worker processes to start for this call;
    a cluster made by package \pkg{parallel}, such as
    \code{parallel::makePSOCKcluster()}; or \code{"future"}, through
    package \pkg{future.apply} under whatever \code{future::plan()} is set
    (multisession, cluster, Slurm through \pkg{future.batchtools}, ...).
    See \sQuote{Running on a cluster}.}
  \item{chunks}{the number of consecutive parts into which the prior is
    split. By default 1, or 100 when \code{progress} is \code{TRUE};
    with \code{cl}, eight per worker (for \code{"future"}, eight per worker of
    the plan, \code{future::nbrOfWorkers()}). Never more than the number of
    data sets: a larger number counts as that number, so that with
    \code{chunk} the chunks beyond it hold no rows. With \code{cl} or
    \code{chunk}, the table depends on the seed
    and on \code{chunks}: fix it to get the same table everywhere.}
  \item{chunk}{\code{NULL}, or the number of one chunk (between 1 and
    \code{chunks}) to compute in this process, on that chunk's stream, as
    one job of an array: the result then holds the rows of that chunk only,
    and the pieces of all chunks bound by \code{rbind()} in chunk order are
    the table of a run with \code{cl} and the same \code{chunks}. With
    \code{dir}, the files hold that chunk's rows only, so jobs of one array
    that share a directory replace each other's files: give each its own.}
  \item{branch_length}{how the mean number of mutations on a branch is
    formed: \code{"exact"} (the default), the branch length times
    \eqn{\theta}{theta}, as in the standard coalescent; or
    \code{"truncated"}, the branch length cut to a whole number first, the
    rule of the package's native routine \code{SimulateIslandModel} (see
    Details for what it does to diversity).}
  \item{k_alleles}{the number of allelic states of the K-allele model, a
    whole number of at least 2 (used only with \code{model = "kam"}).}
  \item{genotypes}{\code{TRUE} to return the simulated genotypes as well,
    in the attribute \code{"genotypes"} of the result.}
  \item{design}{\code{NULL}, or the sampling design of observed data, made by
    \code{\link{island_design}}: it gives \code{nsampled} (its demes),
    \code{nloci} (its loci) and \code{sample_size} (its matrix of gene copies
    typed per deme and locus, gaps included), which are then left out, so
    that every simulated data set has exactly the observed sample.
    \code{npop} stays an assumption of the model and must be at least the
    number of sampled demes.}
  \item{rate_shape}{\code{NULL} (the default: every locus of a data set has
    the data set's mutation parameter), or the shape of the gamma law from
    which each locus draws its own mutation parameter, with the data set's
    as its mean: one number above 0 for every data set (\code{Inf}: no
    variation), or, when \code{prior} is a number of data sets, a range
    \code{c(low, high)} from which each data set draws its shape
    (uniformly; the table then has a column \code{rate_shape}). A column
    \code{rate_shape} of a data-frame prior gives one shape per data set.}
  \item{gsm_shape}{the same for P of the generalized stepwise model
    (\code{model = "gsm"} only), the gamma law truncated to [0, 1) (see
    \sQuote{Mutation models of microsatellites}).}
  \item{size_stats}{\code{TRUE} to add four statistics of the allele-size
    range to the table: \code{tot_range}, \code{avg_range},
    \code{tot_m_ratio} and \code{avg_m_ratio} (see Value). They are not
    written to \file{sim_stats.out}, which keeps its nine columns.}
  \item{statistics}{the groups of statistics in the table: one or more of
    \code{"island"} (the nine, the default), \code{"size"} (as
    \code{size_stats = TRUE}), \code{"deme"}, \code{"pair"} and
    \code{"spread"}; see \code{\link{statistic_groups}} for their columns and
    definitions. The deme and pair columns are named after the demes of
    \code{design}, or numbered \code{1} to \code{nsampled}.
    \file{sim_stats.out} keeps its nine columns whatever is asked.}
  \item{snp}{for \code{model = "snp"} only: \code{NULL} (the default of
    \code{\link{snp_settings}()}: one SNP per locus, no filter, monomorphic
    loci kept) or the settings made by \code{\link{snp_settings}}. Under
    model \code{"snp"} the statistics are the groups of
    \code{\link{snp_stats}} (the default \code{"island"} stands for
    \code{"snp"}), mutations are placed under the exact rule, and the
    genotypes (one site per locus only) are alleles 0 (ancestral) and 1
    (derived), one locus per SNP; no \file{sim_stats.out} is written, and
    a \code{dir} that holds one (of an earlier run) is refused before
    anything is simulated, so that the new prior is not left beside a
    table it does not belong to.}
  \item{...}{when \code{prior} is a number of data sets: \code{mutation},
    \code{migration} and, optionally, \code{distribution}, and for
    \code{model = "gsm"} the range \code{gsm_p}, passed to
    \code{\link{generate.prior}}.}
}
\details{
  \subsection{The run}{
  Every locus is a genealogy of that locus's sample under the structured
  coalescent, with mutations thrown along its branches. Time is measured in
  units of \eqn{4N} generations for demes of \eqn{N} diploid individuals:
  within a deme every pair of lineages coalesces at rate 2 (once per
  \eqn{2N} generations), and every lineage leaves its deme at rate
  \eqn{M = 4Nm}, the migration parameter, for a deme drawn uniformly among
  the others. A branch of length \eqn{t} carries a Poisson number of
  mutations of mean \eqn{t \theta}{t * theta} with
  \code{branch_length = "exact"}, so \eqn{\theta = 4N\mu}{theta = 4 N mu}
  is the mean number of mutations per locus in \eqn{4N} generations of one
  lineage. Two genes of one deme (or of an island of one deme) then differ
  under the infinite-alleles model with probability
  \eqn{\theta / (1 + \theta)}{theta / (1 + theta)}, and in an island of
  \code{npop} demes two genes of one deme have a mean coalescence time of
  \code{npop / 2} units, two genes of different demes
  \code{npop / 2 + (npop - 1) / (2 * M)}.
  \link{Tarnwick-package} gives the mutation models and the definitions of
  the statistics.

  With \code{branch_length = "truncated"} the mean is
  \code{trunc(length) * theta}: a branch shorter than one time unit (that
  is, than \eqn{4N} generations) carries no mutation at all. Two genes of
  one deme, whose genealogy is two branches of their coalescence time
  \eqn{T}, then differ under the infinite-alleles model with probability
  \deqn{H = 1 - \sum_{k \ge 0} P(k \le T < k + 1) e^{-2 k \theta},}{H = 1 -
  sum over k >= 0 of P(k <= T < k + 1) exp(-2 k theta),}
  which grows with \eqn{\theta}{theta} only up to \eqn{P(T \ge 1)}{P(T >=
  1)}. In an island of one deme \eqn{T} is exponential of rate 2, so that
  \eqn{H = 1 - (1 - e^{-2}) / (1 - e^{-2(1 + \theta)})}{H = 1 - (1 -
  exp(-2)) / (1 - exp(-2 (1 + theta)))}, never above \eqn{e^{-2} \approx
  0.135}{exp(-2), about 0.135}. In an island of \eqn{d} = \code{npop}
  demes migration keeps the two genes apart for longer and raises the
  bound: \eqn{P(T > t) = c_1 e^{\lambda_1 t} + c_2 e^{\lambda_2 t}}{P(T > t)
  = c1 exp(l1 t) + c2 exp(l2 t)}, with \eqn{\lambda_1, \lambda_2}{l1, l2}
  the roots of \eqn{\lambda^2 + (2 + 2M + b) \lambda + 2b = 0}{l^2 + (2 +
  2M + b) l + 2b = 0}, \eqn{b = 2M / (d - 1)}{b = 2M / (d - 1)},
  \eqn{c_1 = -(2 + \lambda_2) / (\lambda_1 - \lambda_2)}{c1 = -(2 + l2) /
  (l1 - l2)} and \eqn{c_2 = (2 + \lambda_1) / (\lambda_1 -
  \lambda_2)}{c2 = (2 + l1) / (l1 - l2)}, so that \eqn{P(T \ge 1)}{P(T >=
  1)} is 0.451 for 5 demes and \eqn{M = 1}. In a larger sample each branch
  of the path between two genes is cut on its own, so \eqn{H} is an upper
  bound of their diversity. For a sample of two genes of one deme,
  simulations of 10,000,000 loci (after \code{set.seed(1)}) give a mean
  gene diversity of 0.090, 0.119, 0.133, 0.135 for \eqn{\theta}{theta} =
  0.5, 1, 2, 10 in an island of one deme under the truncated rule, which is
  \eqn{H}, and 0.333, 0.500, 0.667, 0.909 under the exact rule, which is
  \eqn{\theta / (1 + \theta)}{theta / (1 + theta)}; and 0.400 and 0.451 for
  \eqn{\theta}{theta} = 0.5 and 10 in 5 demes with \eqn{M = 1}, which is
  \eqn{H} again. The truncated rule is kept so that tables made with the native
  routine can be reproduced: with it, equal sample sizes and
  \code{k_alleles = 10} the result is the routine's table, draw for draw.

  Samples of unequal size are simulated as they are: each locus's genealogy
  is that of the genes typed at the locus, and its statistics are taken over
  the demes typed there, with the definitions and the arithmetic of
  \code{\link{island_stats}} on observed data with the same gaps, so an
  observed row and the simulated table are computed alike.

  Settings under which a genealogy could never be completed are refused,
  every row of the prior before anything is simulated, with the row named:
  a migration parameter of 0 when two or more demes are sampled at one
  locus, a
  positive one when the island has a single deme, one so large that the
  summed event rates of the sample overflow (\eqn{2 n m} is not finite for
  a sample of \eqn{n} genes), and one so small that a waiting time
  overflows (below about \eqn{10^{-307}}{10^-307}: the longest waiting time,
  \eqn{-\log(2^{-53}) / (2m)}{-ln(2^-53) / (2m)}, is not finite).
  }
  \subsection{Mutation models of microsatellites}{
  Under \code{"gsm"} a mutation moves the allele up or down, with equal
  probability, by \eqn{1 + G} repeats, where \eqn{G} is geometric:
  \eqn{P(G = g) = (1 - P) P^g}{P(G = g) = (1 - P) P^g}, of mean
  \eqn{P / (1 - P)}, for the data set's (or the locus's) \eqn{P} in
  [0, 1), the column \code{gsm_p} of the prior. Each mutation draws a
  uniform \eqn{U} (down for \eqn{U < 0.5}, up otherwise, as under
  \code{"smm"}), then, when \eqn{P > 0}, a second uniform \eqn{V}, and
  \eqn{G = \lfloor \log V / \log P \rfloor}{G = floor(log(V) / log(P))}.
  With \eqn{P = 0} nothing but \eqn{U} is drawn, so \code{"gsm"} with
  \code{gsm_p = 0} gives the table of \code{"smm"}, draw for draw, and
  leaves R's random state where \code{"smm"} leaves it. The mean squared
  difference of two genes of one deme is
  \eqn{\theta (1 + P) / (1 - P)^2}{theta (1 + P) / (1 - P)^2} times
  \code{npop} under the exact rule (\eqn{\theta}{theta} times
  \code{npop} under \code{"smm"}).

  With \code{rate_shape}, the mutation parameter of each locus is drawn
  from a gamma law of shape \code{rate_shape} and of the data set's
  mutation parameter as its mean (\code{rgamma(1, shape, scale = mutation
  / shape)}); so loci evolve at different rates, as real loci do, and the
  variance between loci grows: a branch of length \eqn{t} then carries a
  negative-binomial number of mutations, of mean \eqn{t\theta}{t theta} and
  variance \eqn{t\theta + (t\theta)^2 / shape}{t theta + (t theta)^2 /
  shape}. With \code{gsm_shape}, P of each locus is drawn likewise from a
  gamma law of shape \code{gsm_shape} and the data set's P as its mean,
  truncated to [0, 1): values of 1 or more are drawn again, so the mean P
  of the loci is somewhat below the data set's P when the shape is small.
  The truncated law keeps a positive density at 1, where the expected
  variance of a locus, proportional to \eqn{(1 + P) / (1 - P)^2}, is not
  integrable: with \code{gsm_shape} the variances of allele size
  (\code{tot_var_sze}, \code{avg_var_sze}) and the ranges have no finite
  expectation over loci, and a few loci of P close to 1 make most of their
  mean, so that their average over loci is dominated by its largest terms
  however many loci are simulated; a transform such as the logarithm
  of these columns suits distance-based ABC better. A locus whose P lies
  within about \eqn{10^{-9}}{1e-9} of 1 can take a step or an allele
  beyond the range of a 32-bit integer, which stops the run (see
  \sQuote{Files and errors}); under the law above, of the order of one
  locus in \eqn{10^9}{1e9} draws such a P.

  The draws come from R's generator in this order: the data sets one after
  the other; within a data set the loci one after the other; for each
  locus its mutation parameter (one gamma deviate, when
  \code{rate_shape} is set and the mutation parameter is above 0), then its P (gamma deviates until one is below
  1, when \code{gsm_shape} is set and P is above 0), then its genealogy,
  then its mutations. \code{set.seed()} therefore reproduces the table, in
  chunks or not. Every parameter that varies between data sets is a column
  of the result, ready for \code{\link{abc_input}}.
  }
  \subsection{Files and errors}{
  The simulation returns its statistics in memory, at full precision;
  nothing is written unless \code{dir} is given, and neither the working
  directory nor any file outside \code{dir} is touched. Arguments are
  checked before anything is drawn or simulated, and a refused argument is
  an error that names it; so is every row of the prior, and a refused row
  is named. A problem met while simulating (a mutation count
  beyond the range of a 32-bit integer, say, or memory running out) is an
  error of class \code{"tarnwick_error"} that names the row of the prior;
  the rows completed before it are in its element \code{partial}, a data
  frame like the result. Ctrl-C stops the run within about a second, also
  in the middle of one long genealogy and on the workers of \code{cl = n},
  and is an ordinary R interrupt:
  \code{tryCatch(..., interrupt = )} catches it, and the session goes on.
  A limit of \code{setTimeLimit()} reached during a run (R checks it where
  the run asks for Ctrl-C) stops the run as soon, and is the error R raises
  for it (\code{"reached elapsed time limit"}), which
  \code{tryCatch(..., error = )} catches; R prints its message once as it
  is met.

  Before anything is simulated, the call's memory is compared with what
  the process may still take, and every row's expected events of one
  genealogy with \code{getOption("tarnwick.max_events")} (\eqn{10^9} by
  default); a call beyond either is refused with the estimate (see
  \code{\link{Tarnwick-package}}, section Limits and options). Options are
  read and checked when the call starts.
  }
  \subsection{Files}{
  With \code{dir}, the prior file and the table are written the way every
  file of the package is written: each to a temporary file in \code{dir},
  with every write and the close checked, and only when both are complete
  are they renamed over \file{prior_val.in} and \file{sim_stats.out}. A
  reader never sees half a file, and the two files always belong to the
  same run. A failed write (a full disk, a name taken by a directory) is an
  error of class \code{"tarnwick_error"} that names the file and leaves
  the old files as they were; the simulated table is not lost: it is the
  error's field \code{result}, so
  \code{tryCatch(..., tarnwick_error = function(e) e$result)} recovers it.

  Writers of one directory exclude each other through the lock file
  \file{.tarnwick.lock} in it (package \pkg{filelock}; the file stays in
  the directory). A second writer, in this or another process, waits until
  the first is done, for at most \code{getOption("tarnwick.lock_timeout")}
  seconds (60 by default; \code{Inf} waits as long as it takes, 0 not at
  all), and then fails with an error that says so, again with the result
  in the field \code{result}.
  }
  \subsection{Random numbers and reproducibility}{
  Every random number comes from R's generator: the same \code{set.seed()}
  and arguments give the same table. When \code{prior} is a number, the
  prior is drawn first, then the simulation draws. Without \code{cl}, the
  chunks run one after the other on R's own stream, and nothing draws
  between them: the table is the same for any number of chunks, with or
  without a progress bar.

  With \code{cl} or \code{chunk}, every chunk has a stream of its own:
  one integer is drawn from the caller's stream,
  \code{set.seed(that integer, kind = "L'Ecuyer-CMRG")} gives the
  \code{"L'Ecuyer-CMRG"} stream of the first chunk, and
  \code{parallel::nextRNGStream()} gives each next chunk's stream from the
  one before. A chunk does not draw from its \code{"L'Ecuyer-CMRG"} stream
  itself, which R computes about four times more slowly than its default
  generator: the 624 words of a \code{"Mersenne-Twister"} state are the
  stream's first 624 uniforms \eqn{u} scaled to 32 bits,
  \code{floor(u * 2^32)}, and the chunk draws from that state (normal and
  sample kinds are the caller's). So the table depends on the seed and on
  the number of chunks, but not on where the chunks run, on the number of
  workers or on which worker runs which chunk. It differs from the table of
  a run without \code{cl}. The caller's generator kind is left as it was,
  its stream has moved by the one draw, and rows always come back in the
  order of the prior.

  Why the chunks' streams are independent: the \code{"L'Ecuyer-CMRG"}
  streams are \eqn{2^{127}}{2^127} draws apart on a generator of period
  about \eqn{2^{191}}{2^191}, so no two chunks see the same uniforms, and
  each chunk's Mersenne-Twister state is a point of the generator's period
  of \eqn{2^{19937} - 1}{2^19937 - 1} chosen by its own uniforms. For
  \eqn{k} chunks that each draw at most \eqn{L} numbers, the chance that
  the sequences of two of them overlap is at most
  \eqn{k^2 L / 2^{19937}}{k^2 L / 2^19937}: even \eqn{10^6} chunks of
  \eqn{10^{12}}{10^12} draws each leave it below \eqn{10^{-5900}}{10^-5900}.
  A full state drawn from an unrelated generator also avoids the weak
  starts of Mersenne-Twister: states with few bits set, whose outputs stay
  poor for many draws, and the 32-bit seeds of \code{set.seed()}, of which
  there are only \eqn{2^{32}}{2^32}, so that among many chunks two would
  share a seed far more often (for \eqn{10^5} chunks, with probability
  about 0.7). This is
  the argument of random starting points on a generator of huge period
  (L'Ecuyer, Munger, Oreshkin and Kaddouri, 2017, \emph{Random numbers for
  parallel computers: requirements and methods}, Mathematics and Computers
  in Simulation 135, 3--17).
  }
  \subsection{Running on a cluster}{
  The prior is cut into \code{chunks} consecutive parts, and each chunk is
  one task: its rows, its stream, and the identity of its call and chunk,
  against which its result is checked when it comes back. The chunks can
  run in four ways, all giving the same table for the same seed and
  \code{chunks}:

  \emph{Local workers and \pkg{parallel} clusters.} \code{cl = 4} starts
  four local R processes for the call and stops them at its end;
  \code{cl = parallel::makePSOCKcluster(...)} uses a cluster of one's own,
  for instance on several machines, each with Tarnwick installed:
  \preformatted{
cl <- parallel::makePSOCKcluster(c("host1", "host2", "host2"))
table <- simulate_island_model(prior, "smm", npop = 10, nsampled = 5,
                               sample_size = 10, nloci = 10, cl = cl,
                               chunks = 60)
parallel::stopCluster(cl)
  }
  (a host named twice gets two workers). Each worker takes the next chunk
  as soon as it is free, and the progress bar moves with every chunk. The
  workers that \code{cl = n} starts send on their sockets without delay;
  for a cluster of one's own, \code{parallelly::makeClusterPSOCK()} does the
  same by default, while a plain \code{parallel::makePSOCKcluster()} leaves
  Nagle's algorithm on, which delays every task and result of a few
  kilobytes by tens of milliseconds (start it after
  \code{options(socketOptions = "no-delay")} and with
  \code{rscript_args = c("-e", shQuote("options(socketOptions = 'no-delay')"))}
  to avoid that).

  \emph{Future plans.} \code{cl = "future"} hands the chunks to
  \code{future.apply::future_lapply()} under the plan the user has set (the
  package never sets one), and reports progress through \pkg{progressr},
  once per chunk: wrap the call in \code{progressr::with_progress()} or
  call \code{progressr::handlers(global = TRUE)} to see it.
  \preformatted{
future::plan(future::multisession, workers = 4)
table <- simulate_island_model(prior, "smm", 10, 5, 10, 10, cl = "future",
                               chunks = 16)
  }

  \emph{Slurm through \pkg{future.batchtools}.} The package ships a job
  template, \code{system.file("templates", "slurm.tmpl", package =
  "Tarnwick")}; its resources (all optional) are \code{walltime} in
  seconds, \code{memory} in MB per CPU, \code{ncpus}, \code{partition},
  \code{account} and \code{r_libs}, a library the jobs' R should search:
  \preformatted{
future::plan(future.batchtools::batchtools_slurm,
  template = system.file("templates", "slurm.tmpl", package = "Tarnwick"),
  resources = list(walltime = 3600, memory = 2048))
table <- simulate_island_model(prior, "smm", 10, 5, 10, 10, cl = "future",
                               chunks = 200)
  }
  Each future is one job and runs a share of the chunks. The jobs see the
  environment of the R session that submits them, so the library holding
  Tarnwick must be on \code{R_LIBS} there (or be given as \code{r_libs}).

  \emph{Array jobs, without any framework.} With \code{chunk = i}, a job
  computes only chunk \eqn{i} of \code{chunks}; every job starts with the
  same seed and the same prior (drawn in the job from the same seed, or read
  from a file), and binding the pieces in chunk order gives the whole table.
  A Slurm array of 100 jobs, \file{table.sh}:
  \preformatted{
#!/bin/bash
#SBATCH --array=1-100
#SBATCH --time=01:00:00
Rscript -e '
  library(Tarnwick)
  i <- as.integer(Sys.getenv("SLURM_ARRAY_TASK_ID"))
  set.seed(1)
  piece <- simulate_island_model(1e6, "smm", npop = 10, nsampled = 5,
    sample_size = 10, nloci = 10, mutation = c(0.01, 1),
    migration = c(0.1, 10), distribution = "log-uniform",
    chunks = 100, chunk = i, progress = FALSE)
  saveRDS(piece, sprintf("piece-\%03d.rds", i))'
  }
  submitted with \code{sbatch table.sh}; once all have finished,
  \preformatted{
table <- do.call(rbind, lapply(sprintf("piece-\%03d.rds", 1:100), readRDS))
  }
  is the table of \code{cl = } any cluster with \code{chunks = 100}.

  \emph{Chunk sizes.} Where each chunk (or each future) is a job of a
  queue, a chunk should take minutes, not seconds: every job pays for
  starting R and waiting in the queue. Time a few hundred rows first, and
  choose \code{chunks} so that a chunk runs for several minutes. On local
  workers the default of eight chunks per worker costs nothing measurable
  (each chunk costs a few milliseconds of its own) and lets a fast worker
  take over the chunks of a slow one.

  \emph{Workers.} Every worker needs the same version of Tarnwick. A
  worker loads it from the library the caller loaded it from (so a package
  loaded with \code{library(Tarnwick, lib.loc = )} runs on local workers
  too), and otherwise from its own library paths. Each worker leaves its
  own random state as it was.

  \emph{Interrupts.} Ctrl-C during a run with \code{cl = n} stops the
  workers the call started, also in the middle of a chunk. A cluster of
  one's own is left running, with a message naming the chunks that may
  still run on its workers; the next call on that cluster discards what
  they return (and waits for a busy worker before giving it a chunk), so it
  never returns results of the interrupted call.
  }
}
\value{
  A data frame of class \code{\link{tarnwick_table}} (which records the
  settings and the prior) with one row per data set, in the order of the prior, and
  the double columns \code{mutation} and \code{migration} (the prior) then
  \code{tot_nb_all}, \code{avg_nb_all}, \code{tot_het}, \code{avg_het},
  \code{F_ST}, \code{tot_var_sze}, \code{avg_var_sze}, \code{tot_Shannon}
  and \code{avg_Shannon}, at full precision; the columns \code{gsm_p},
  \code{rate_shape} and \code{gsm_shape} of the prior follow
  \code{migration} when the prior has them. With \code{size_stats = TRUE}
  four columns follow: \code{tot_range}, the range of allele sizes (largest
  minus smallest) of the pooled sample, \code{avg_range} its mean over the
  sampled demes, and \code{tot_m_ratio} and \code{avg_m_ratio}, the M ratio
  of Garza and Williamson (2001), the number of alleles over
  \code{range + 1}, pooled and as the mean of the demes' ratios; each is a
  mean over loci, and \code{\link{island_stats}(size_stats = TRUE)} gives
  the same columns for observed data. A statistic that divides by
  zero is \code{NaN}: for example \code{avg_het}, \code{avg_var_sze} and
  \code{F_ST} with one gene in a deme, and \code{F_ST} with a single
  sampled deme or when every locus is monomorphic.

  With \code{genotypes = TRUE}, the attribute \code{"genotypes"} is a data
  frame with one row per simulated gene copy and the integer columns
  \code{set} (the row of the result), \code{deme} (1 to \code{nsampled}),
  \code{locus} and \code{allele} (under the stepwise model the repeat
  count relative to the locus's ancestor, otherwise an allele label), so
  that statistics of one's own can be computed;
  \code{island_stats(genotypes[genotypes$set == i, ])} gives row \eqn{i}.
}
\seealso{\code{\link{generate.prior}}, \code{\link{read_stats_table}},
  \link{Tarnwick-package}.}
\examples{
set.seed(1)
prior <- generate.prior(10, mutation = c(0.05, 1), migration = c(0.2, 5),
                        distribution = "log-uniform")
table <- simulate_island_model(prior, "smm", npop = 10, nsampled = 5,
                               sample_size = 10, nloci = 10)
head(table)

# the same values, drawing the prior in the call; chunks with a progress bar
# change nothing in them (the table records, besides, the ranges the prior
# was drawn from, where a prior given as values has none)
set.seed(1)
again <- simulate_island_model(10, "smm", npop = 10, nsampled = 5,
                               sample_size = 10, nloci = 10, progress = TRUE,
                               mutation = c(0.05, 1), migration = c(0.2, 5),
                               distribution = "log-uniform")
identical(as.data.frame(again), as.data.frame(table))

# the native files, left in a directory of one's choice
dir <- tempfile()
dir.create(dir)
table <- simulate_island_model(prior, "smm", npop = 10, nsampled = 5,
                               sample_size = 10, nloci = 10, dir = dir)
readLines(file.path(dir, "sim_stats.out"), n = 2)
unlink(dir, recursive = TRUE)

# samples as typed: 3 demes of unequal size, deme 3 not typed at locus 2
sizes <- cbind(c(20, 14, 8), c(18, 14, 0), c(20, 12, 8))
uneven <- simulate_island_model(prior[1:3, ], "smm", npop = 10, nsampled = 3,
                                sample_size = sizes, nloci = 3,
                                genotypes = TRUE)
head(attr(uneven, "genotypes"))
island_stats(subset(attr(uneven, "genotypes"), set == 1))

# the sample of observed data, here a Genepop file of three colonies, the
# third not typed at Loc2
file <- tempfile(fileext = ".gen")
writeLines(c("Three colonies", "Loc1, Loc2",
             "POP", "a1 , 125129 117117", "a2 , 125125 117119",
             "POP", "b1 , 127129 119121", "b2 , 129131 121121",
             "POP", "c1 , 131131 000000", "c2 , 129133 000000"), file)
design <- island_design(file)
as_observed <- simulate_island_model(prior[1:3, ], "smm", npop = 10, design = design)
rbind(observed = island_stats(file, repeat_size = 2), as_observed[3:11])

# the rule of the native routine, and a K-allele model with 4 states
old_rule <- simulate_island_model(prior[1:3, ], "kam", npop = 10,
                                  nsampled = 5, sample_size = 10, nloci = 10,
                                  branch_length = "truncated", k_alleles = 4)
# microsatellites: generalized stepwise mutation with a prior on P, rates
# and P varying over loci, the size-range statistics, then ABC
set.seed(3)
micro <- simulate_island_model(300, "gsm", npop = 10, nsampled = 5,
                               sample_size = 10, nloci = 5,
                               mutation = c(0.1, 2), migration = c(0.5, 5),
                               gsm_p = c(0, 0.6), rate_shape = 2,
                               gsm_shape = 4, size_stats = TRUE)
head(micro)
input <- abc_input(micro[-1, ], micro[1, ])
input
if (requireNamespace("abc", quietly = TRUE)) {
  fit <- abc::abc(input$target, input$param, input$sumstat, tol = 0.1,
                  method = "rejection")
  posterior_summary(fit, input)
}
\donttest{
# two local workers, four chunks: reproducible for this seed and chunks
set.seed(2)
on_two <- simulate_island_model(prior, "iam", npop = 10, nsampled = 5,
                                sample_size = 10, nloci = 10, cl = 2,
                                chunks = 4)
head(on_two)

# the same table as four pieces of an array job, bound in chunk order
pieces <- lapply(1:4, function(i) {
  set.seed(2)
  simulate_island_model(prior, "iam", npop = 10, nsampled = 5,
                        sample_size = 10, nloci = 10, chunks = 4, chunk = i)
})
identical(do.call(rbind, pieces), on_two)

# and through a future plan, with progress reported by progressr
if (requireNamespace("future.apply", quietly = TRUE)) {
  old_plan <- future::plan(future::multisession, workers = 2)
  set.seed(2)
  on_future <- simulate_island_model(prior, "iam", npop = 10, nsampled = 5,
                                     sample_size = 10, nloci = 10,
                                     cl = "future", chunks = 4)
  future::plan(old_plan)
  identical(on_future, on_two)
}
}
\dontrun{
# Slurm through future.batchtools: needs a Slurm cluster, hence not run here
# (the package's tests run it on a Slurm started for them)
future::plan(future.batchtools::batchtools_slurm,
  template = system.file("templates", "slurm.tmpl", package = "Tarnwick"),
  resources = list(walltime = 600))
on_slurm <- simulate_island_model(prior, "iam", npop = 10, nsampled = 5,
                                  sample_size = 10, nloci = 10,
                                  cl = "future", chunks = 4)
}
}
\keyword{datagen}
