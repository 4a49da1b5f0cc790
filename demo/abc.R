## Approximate Bayesian Computation with Tarnwick: the mutation and migration
## parameters of an island model estimated from the nine summary statistics.
## Needs the package abc. The figures are written as PNG files into
## `output_dir`, a fresh directory under tempdir() unless set beforehand.
## The vignette "abc-walkthrough" runs and explains the same chunks.

## ---- settings ----
library(Tarnwick)
if (!exists("output_dir")) output_dir <- file.path(tempdir(), "tarnwick-abc")
dir.create(output_dir, showWarnings = FALSE, recursive = TRUE)

# The sampling design shared by the observed data and the simulations:
# stepwise mutations at 20 microsatellite loci, 10 gene copies in each of 5 of
# 10 demes.
design <- list(model = "smm", npop = 10, nsampled = 5, sample_size = 10, nloci = 20)
truth <- data.frame(mutation = 0.1, migration = 1)
prior_range <- list(mutation = c(0.005, 2), migration = c(0.05, 20))
statistics <- c("tot_nb_all", "avg_nb_all", "tot_het", "avg_het", "F_ST",
                "tot_var_sze", "avg_var_sze", "tot_Shannon", "avg_Shannon")

## ---- observed ----
set.seed(2026)
observed <- do.call(simulate_island_model,
                    c(list(prior = truth, progress = FALSE), design))
observed[statistics]

## ---- reference-table ----
reference <- do.call(simulate_island_model,
                     c(list(prior = 40000, mutation = prior_range$mutation,
                            migration = prior_range$migration,
                            distribution = "log-uniform", progress = FALSE),
                       design))
# Data sets whose loci are all monomorphic have no F_ST (0/0).
reference <- reference[complete.cases(reference), ]
nrow(reference)
# The parameters are estimated on the log scale of their prior.
parameters <- log10(reference[c("mutation", "migration")])
sumstats <- reference[statistics]
bounds <- log10(rbind(prior_range$mutation, prior_range$migration))

## ---- rejection ----
rejection <- abc::abc(target = observed[statistics], param = parameters,
                      sumstat = sumstats, tol = 0.01, method = "rejection")
summary(rejection)

## ---- regression ----
regression <- abc::abc(target = observed[statistics], param = parameters,
                       sumstat = sumstats, tol = 0.01, method = "loclinear",
                       transf = c("logit", "logit"), logit.bounds = bounds)
summary(regression)
# Back on the natural scale: weighted means, medians and 95% intervals of the
# adjusted values, each value counting with its regression weight, against
# the true values 0.1 and 1.
posterior <- posterior_summary(regression, scale = "log10")
posterior

## ---- cross-validation ----
cross_validation <- abc::cv4abc(param = parameters, sumstat = sumstats, nval = 30,
                                tols = c(0.01, 0.05), method = "loclinear",
                                transf = c("logit", "logit"), logit.bounds = bounds)
summary(cross_validation)

## ---- plot-function ----
# Prior (the histogram of the reference table) against the posteriors from
# rejection and from local-linear regression, on the log10 scale; the
# vertical line marks the value that made the observed data.
plot_prior_posterior <- function(parameter) {
  adjusted_weights <- regression$weights / sum(regression$weights)
  densities <- list(
    rejection = density(rejection$unadj.values[, parameter]),
    regression = density(regression$adj.values[, parameter], weights = adjusted_weights)
  )
  height <- max(vapply(densities, function(d) max(d$y), numeric(1)))
  hist(parameters[[parameter]], breaks = 40, freq = FALSE, col = "grey90",
       border = "white", ylim = c(0, height), xlab = paste0("log10(", parameter, ")"),
       main = paste("Prior and posterior of the", parameter, "parameter"))
  lines(densities$rejection, col = "steelblue", lwd = 2, lty = 2)
  lines(densities$regression, col = "firebrick", lwd = 2)
  abline(v = log10(truth[[parameter]]), lwd = 2)
  legend("topright", bty = "n", lwd = c(8, 2, 2, 2), lty = c(1, 2, 1, 1),
         col = c("grey80", "steelblue", "firebrick", "black"),
         legend = c("prior", "rejection", "local-linear regression", "true value"))
}

## ---- save-plots ----
for (parameter in c("mutation", "migration")) {
  png(file.path(output_dir, paste0("posterior-", parameter, ".png")),
      width = 800, height = 560, res = 110)
  plot_prior_posterior(parameter)
  dev.off()
}
png(file.path(output_dir, "cross-validation.png"), width = 1100, height = 520, res = 110)
par(mfrow = c(1, 2))
plot(cross_validation)
dev.off()
list.files(output_dir, full.names = TRUE)
