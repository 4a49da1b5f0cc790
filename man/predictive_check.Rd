\name{predictive_check}
\alias{predictive_check}
\alias{print.tarnwick_check}
\alias{plot.tarnwick_check}
\title{Posterior and prior predictive checks of the observed statistics}
\description{
  Simulates data sets at parameter values drawn from the posterior (or, as
  a prior check, from the prior) with the observed sampling design, and
  gives for each observed statistic the probability that a simulated value
  is at least as extreme. A statistic that the model does not reproduce is
  flagged in the printed summary; the plot shows the predictive
  distribution of every statistic with the observed value.
}
\usage{
predictive_check(posterior, observed = NULL, scenario = NULL, nsim = 500,
                 from = c("posterior", "prior"), alpha = 0.01,
                 statistics = NULL, progress = interactive(), cl = NULL,
                 chunks = NULL)

\method{print}{tarnwick_check}(x, digits = 4, ...)
\method{plot}{tarnwick_check}(x, statistics = NULL, ...)
}
\arguments{
  \item{posterior}{the value of \code{\link{posterior_summary}}.}
  \item{observed}{the observed statistics (a data frame of one row or a
    named vector); by default those of the posterior's \code{abc_input}.}
  \item{scenario}{the settings to simulate with, as a scenario of
    \code{\link{simulate_scenarios}} (\code{model}, \code{npop},
    \code{nsampled}, \code{sample_size}, \code{nloci} or \code{design},
    \code{k_alleles}, \code{branch_length}, \code{rate_shape},
    \code{gsm_shape}, \code{size_stats}; prior ranges are ignored). By
    default the one scenario of the posterior's \code{abc_input}. Every
    parameter column the posterior carries (\code{mutation},
    \code{migration}, and \code{gsm_p}, \code{rate_shape} or
    \code{gsm_shape} when estimated) is drawn together; a shape so drawn
    replaces the scenario's setting.}
  \item{nsim}{the number of data sets to simulate.}
  \item{from}{\code{"posterior"}: parameter values drawn with replacement
    from the posterior values with their weights; \code{"prior"}: drawn
    from the prior values of the reference table.}
  \item{alpha}{a statistic is flagged when its two-sided tail probability
    is at most \code{alpha}.}
  \item{statistics}{the statistics to check; by default every statistic
    both observed and simulated.}
  \item{progress, cl, chunks}{passed to \code{\link{simulate_island_model}}.}
  \item{x}{the value of \code{predictive_check}.}
  \item{digits}{significant digits printed.}
  \item{...}{ignored.}
}
\details{
  With \eqn{n} finite simulated values \eqn{T_i} of a statistic (NaN
  values, such as the F_ST of a monomorphic data set, are left out and
  \eqn{n} counts the rest) and the observed value \eqn{t}, the tail
  probabilities are \eqn{p_{lower} = (1 + \#\{T_i \le t\}) / (n + 1)}{p_lower = (1 + #{T_i <= t}) / (n + 1)} and
  \eqn{p_{upper} = (1 + \#\{T_i \ge t\}) / (n + 1)}{p_upper = (1 + #{T_i >= t}) / (n + 1)},
  and the two-sided value is
  \eqn{\min(1, 2 \min(p_{lower}, p_{upper}))}{min(1, 2 min(p_lower, p_upper))}. Counting the
  observed value among the simulations makes each tail at most \eqn{a} with
  probability at most \eqn{a} when the observed data come from the
  simulated distribution. The smallest two-sided value that \eqn{n}
  simulations can give is \eqn{2 / (n + 1)}, reached when the observed
  value lies beyond every simulated one: flagging at \code{alpha} needs at
  least \eqn{2/\alpha - 1} simulations (199 for 0.01), and a warning says
  so when \code{nsim} is smaller.

  With nine statistics checked at \code{alpha = 0.01}, data that the model
  does reproduce get a flag by chance in at most about 9\% of prior checks;
  posterior checks are conservative (their tail probabilities gather
  towards 1/2), so a flag there is strong evidence that the model misses a
  feature of the data. A flag on a statistic the ABC used means that the
  posterior cannot reach the observed value: rejection and regression
  estimates then extrapolate and should not be trusted.
}
\value{
  A list of class \code{tarnwick_check}: \code{table}, a data frame with
  one row per statistic (\code{statistic}, \code{observed}, \code{mean},
  \code{lower} and \code{upper} (the 2.5\% and 97.5\% points of the
  simulated values), \code{n}, \code{p_lower}, \code{p_upper},
  \code{p_value}, \code{flagged}); \code{simulated}, the simulated table
  with its parameter values; \code{observed}; \code{from}; \code{nsim};
  \code{alpha}.
}
\seealso{\code{\link{posterior_summary}}, \code{\link{simulate_scenarios}}.}
\examples{
design <- list(model = "smm", npop = 10, nsampled = 5, sample_size = 10,
               nloci = 10)
set.seed(1)
observed <- do.call(simulate_island_model,
                    c(list(data.frame(mutation = 0.5, migration = 2),
                           progress = FALSE), design))
# a posterior given as a sample: values near the truth
posterior <- posterior_summary(data.frame(mutation = runif(200, 0.4, 0.6),
                                          migration = runif(200, 1.5, 2.5)))
check <- predictive_check(posterior, observed, design, nsim = 200,
                          progress = FALSE)
check
plot(check)
}
\keyword{htest}
