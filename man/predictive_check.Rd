\name{predictive_check}
\alias{predictive_check}
\alias{print.tarnwick_check}
\alias{plot.tarnwick_check}
\title{Posterior and prior predictive checks of the observed statistics}
\description{
  Simulates data sets at parameter values drawn from the posterior (or, as
  a prior check, from the prior) with the observed sampling design, and
  gives for each observed statistic the probability that a simulated value
  is at least as extreme, with its Monte Carlo error and adjusted for the
  number of statistics checked (Holm), and a joint check of all statistics
  together. The printed summary states the verdict in words, and says when
  another set of simulations could turn it; the plot shows the predictive
  distribution of every statistic with the observed value.
}
\usage{
predictive_check(posterior, observed = NULL, scenario = NULL, nsim = 1000,
                 from = c("posterior", "prior"), alpha = 0.05,
                 statistics = NULL, progress = interactive(), cl = NULL,
                 chunks = NULL, compare = NULL)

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
    \code{gsm_shape}, \code{size_stats}). By default the one scenario of
    the posterior's \code{abc_input}: a \code{\link{tarnwick_table}} of
    \code{simulate_island_model}, or a table of scenarios cut to one with
    \code{abc_input(scenario = )}. Every parameter column the posterior
    carries (\code{mutation}, \code{migration}, and \code{gsm_p},
    \code{rate_shape} or \code{gsm_shape} when estimated) is drawn
    together; a shape so drawn replaces the scenario's setting. A parameter
    that the scenario draws from a range but the posterior does not hold
    (a shape left out of the estimation, say) is drawn from the scenario's
    range, uniformly, after the posterior draws. A scenario that gives a
    model made by \code{\link{demography}} needs every parameter of the
    model in the posterior; values drawn that the model cannot take (a
    negative time or rate, a proportion above 1, a broken condition, as a
    regression adjustment can give) are refused before anything is
    simulated, naming the parameter or the condition.}
  \item{nsim}{the number of data sets to simulate.}
  \item{from}{\code{"posterior"}: parameter values drawn with replacement
    from the posterior values with their weights; \code{"prior"}: drawn
    from the prior values of the reference table.}
  \item{alpha}{a statistic is flagged when its Holm-adjusted tail
    probability is at most \code{alpha}; the verdict uses the same level
    for the joint check.}
  \item{statistics}{the statistics to check; by default every statistic
    both observed and simulated. The name of a group of
    \code{\link{statistic_groups}} stands for its columns.}
  \item{progress, cl, chunks}{passed to \code{\link{simulate_island_model}}.}
  \item{compare}{\code{NULL}, or the posteriors of other methods run on
    the same data (a \code{posterior_summary()} or a list of them). A
    warning is given when, for a parameter they share, the median of one
    lies outside the credible interval of another.}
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
  \eqn{p = \min(1, 2 q)}{p = min(1, 2 q)} with
  \eqn{q = \min(p_{lower}, p_{upper})}{q = min(p_lower, p_upper)}. Counting the
  observed value among the simulations makes each tail at most \eqn{a} with
  probability at most \eqn{a} when the observed data come from the
  simulated distribution. Its Monte Carlo standard error,
  \eqn{2 \sqrt{q (1 - q) / n}}{2 sqrt(q (1 - q) / n)}, is the column
  \code{p_mc_error}: at \code{nsim = 1000} and a tail probability near
  0.05, about 0.01.

  The \eqn{m} tail probabilities are adjusted by Holm's method
  (\code{stats::p.adjust(method = "holm")}), which keeps the chance of any
  false flag among them at most \code{alpha}. The smallest adjusted value
  that \eqn{n} simulations can give is \eqn{2m / (n + 1)}: flagging at
  \code{alpha} needs at least \eqn{2m/\alpha - 1} simulations (359 for nine
  statistics at 0.05), and a warning says so when \code{nsim} is smaller.

  The joint check takes the Mahalanobis distance of the observed
  statistics from the mean of the simulated and observed rows together, in
  the metric of their covariance (a pseudo-inverse, so that statistics that
  are functions of others add nothing; statistics constant over the
  simulations are left out), and \code{joint_p} is its rank among the same
  distances of the simulated rows, \eqn{(1 + \#\{D_i \ge D\}) / (n + 1)}{(1 + #{D_i >= D}) / (n + 1)},
  with standard error \eqn{\sqrt{p (1 - p) / n}}{sqrt(p (1 - p) / n)}. Taking the
  mean and covariance over all \eqn{n + 1} rows makes the distances a
  symmetric function of them, so that under the model \code{joint_p} is
  exactly as calibrated as each statistic's tail probability. A
  data set whose statistics are each within their range but together
  unusual (a combination the model does not produce) is caught here.

  The verdict printed says whether the model reproduces the data (no
  adjusted tail probability and no \code{joint_p} at or below
  \code{alpha}), and marks it unstable when an adjusted value or
  \code{joint_p} lies within two Monte Carlo errors of \code{alpha} (the
  error of an adjusted value is \code{p_mc_error} times Holm's factor for
  it, \code{p_adjusted / p_value}; an observed value beyond every
  simulated one is never unstable, more simulations could only lower its
  tail probability):
  another set of simulations may then turn it, and \code{nsim} should be
  raised before it is reported. Posterior checks are conservative (their
  tail probabilities gather towards 1/2, the data having been used twice),
  so a flag there is strong evidence that the model misses a feature of
  the data. A flag on a statistic the ABC used means that the posterior
  cannot reach the observed value: rejection and regression estimates then
  extrapolate and should not be trusted.
}
\value{
  A list of class \code{tarnwick_check}: \code{table}, a data frame with
  one row per statistic (\code{statistic}, \code{observed}, \code{mean},
  \code{lower} and \code{upper} (the 2.5\% and 97.5\% points of the
  simulated values), \code{n}, \code{p_lower}, \code{p_upper},
  \code{p_value} (two-sided), \code{p_mc_error}, \code{p_adjusted}
  (Holm), \code{flagged}, and \code{group}, the statistic's group of
  \code{\link{statistic_groups}}: \code{"island"}, \code{"size"},
  \code{"deme"}, \code{"pair"}, \code{"spread"} or \code{"other"}; a
  check of several groups is printed group by group); \code{joint}, a list of the Mahalanobis
  \code{distance}, \code{joint_p}, its \code{mc_error}, the rows \code{n}
  and the \code{statistics} it used; \code{simulated}, the simulated table
  with its parameter values; \code{observed}; \code{from}; \code{nsim};
  \code{alpha}; \code{drawn_from_prior}, the parameters drawn from the
  scenario's prior; \code{agreement}, with \code{compare}, a data frame of
  each pair of posteriors and parameter (medians, intervals and
  \code{disagree}), else \code{NULL}.

  \code{plot} returns invisibly, per statistic, the \code{histogram}
  drawn (as \code{hist()} returns it, or \code{NULL} without finite
  values), the \code{observed} value and the \code{p_value} and
  \code{p_adjusted} shown in the title.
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
check <- predictive_check(posterior, observed, design, nsim = 400,
                          progress = FALSE)
check
check$joint$joint_p
plot(check)
}
\keyword{htest}
