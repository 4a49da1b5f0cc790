# The precomputed results of vignette("demography"): model choice between an
# island, a stepping-stone torus and an island with a bottleneck for the cats
# of nancycats (adegenet), by abcrf, and a predictive check of the model
# chosen, for three seeds, so that the vignette can report how stable its
# verdicts are. Writes inst/extdata/demography-vignette.rds.
#
#   R_LIBS=build/rlib Rscript scripts/demography-vignette.R [--nsets=N] [--workers=W]
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(sprintf("^--%s=", name), args, value = TRUE)
  if (length(hit) == 0L) default else sub("^--[^=]+=", "", hit[1])
}
nsets <- as.integer(option("nsets", "3000"))
workers <- as.integer(option("workers", "4"))
seeds <- c(101L, 202L, 303L)
out <- file.path("inst", "extdata", "demography-vignette.rds")
suppressPackageStartupMessages(library(Tarnwick))
data(nancycats, package = "adegenet")
observed <- island_stats(nancycats, repeat_size = 2)
design <- island_design(nancycats)

# 50 demes; the 17 colonies are every third deme, named as in the data.
npop <- 50L
demes <- paste0("u", seq_len(npop))
demes[seq(1, by = 3, length.out = length(design$demes))] <- design$demes
sizes <- setNames(rep(1, npop), demes)
island <- demography(sizes, sampled = design$demes, migration = island_migration("M"))
torus <- demography(sizes, sampled = design$demes, migration = stepping_stone("M", c(5, 10)))
bottleneck <- demography(
  sizes, sampled = design$demes, migration = island_migration("M"),
  events = c(lapply(demes, function(d) size_change("t1", d, "bottleneck_size")),
             lapply(demes, function(d) size_change("t2", d, 1))),
  conditions = "t1 < t2")

log_uniform <- function(low, high) function(n) exp(stats::runif(n, log(low), log(high)))
common <- list(model = "smm", design = design, mutation = log_uniform(0.05, 10),
               M = log_uniform(0.5, 50))
scenarios <- list(
  island = c(list(demography = island), common),
  torus = c(list(demography = torus), common),
  bottleneck = c(list(demography = bottleneck), common,
                 list(t1 = c(0, 0.5), t2 = c(0, 1),
                 bottleneck_size = log_uniform(0.005, 0.2)))
)

run_seed <- function(seed) {
  set.seed(seed)
  started <- Sys.time()
  table <- simulate_scenarios(scenarios, nsets, progress = FALSE, cl = workers)
  simulated_s <- as.numeric(difftime(Sys.time(), started, units = "secs"))
  input <- suppressMessages(abc_input(table, observed))
  forest <- abcrf::abcrf(scenario ~ ., data = input$data, ntree = 500, paral = FALSE)
  target <- as.data.frame(as.list(input$target))
  choice <- predict(forest, target, training = input$data, ntree = 500, paral = FALSE)
  chosen <- as.character(choice$allocation)
  within <- suppressMessages(abc_input(table, observed, scenario = chosen))
  fit <- abc::abc(within$target, within$param, within$sumstat, tol = 0.05, method = "rejection")
  posterior <- posterior_summary(fit, within)
  check <- predictive_check(posterior, nsim = 400, progress = FALSE)
  list(seed = seed, rows = nrow(table), simulated_s = simulated_s,
       confusion = forest$model.rf$confusion.matrix, oob_error = forest$prior.err,
       votes = choice$vote, chosen = chosen, posterior_probability = choice$post.prob,
       posterior = posterior$summary, check = check$table, joint_p = check$joint$joint_p)
}

results <- lapply(seeds, run_seed)
dir.create(dirname(out), showWarnings = FALSE, recursive = TRUE)
saveRDS(list(nsets = nsets, seeds = seeds, npop = npop, results = results,
             made = format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC"),
             version = as.character(utils::packageVersion("Tarnwick"))), out)
for (r in results) {
  cat(sprintf("seed %d: %s (posterior probability %.3f), out-of-bag error %.3f, joint p %.3f\n",
              r$seed, r$chosen, r$posterior_probability, r$oob_error, r$joint_p))
}
