# The verdicts that the vignettes "nancycats" and "model-choice" state,
# computed from tables too large to simulate while the vignettes build, for
# two seeds each so that a verdict that turns with the seed is seen to. The
# vignettes read the small result, inst/extdata/vignette-results.rds, and run
# the same steps live on small tables to show the code.
#
#   R_LIBS=build/rlib Rscript scripts/vignette-results.R [workers]
#
# About ten minutes on 4 workers.
suppressPackageStartupMessages(library(Tarnwick))
args <- commandArgs(trailingOnly = TRUE)
workers <- if (length(args) > 0L) as.integer(args[1]) else 4L
for (package in c("abc", "abcrf", "adegenet")) {
  if (!requireNamespace(package, quietly = TRUE)) stop("the package ", package, " is needed")
}
data("nancycats", package = "adegenet")
observed <- suppressWarnings(island_stats(nancycats, repeat_size = 2))
design <- island_design(nancycats)
seeds <- c(1964L, 2026L)

# nancycats: the stepwise island model of 50 demes, log-uniform priors.
estimate_rows <- 50000L
check_nsim <- 2000L
estimate_nancycats <- function(seed) {
  set.seed(seed)
  reference <- simulate_island_model(estimate_rows, "smm", npop = 50, design = design,
                                     mutation = c(0.005, 5), migration = c(0.1, 100),
                                     distribution = "log-uniform", progress = FALSE,
                                     cl = workers)
  input <- suppressMessages(abc_input(reference, observed))
  rejection <- abc::abc(input$target, input$param, input$sumstat, tol = 0.01,
                        method = "rejection")
  regression <- suppressWarnings(abc::abc(input$target, input$param, input$sumstat, tol = 0.01,
                                          method = "loclinear", transf = "logit",
                                          logit.bounds = input$bounds))
  by_regression <- posterior_summary(regression, input)
  by_rejection <- posterior_summary(rejection, input)
  warnings <- character()
  check <- withCallingHandlers(
    predictive_check(by_regression, nsim = check_nsim, progress = FALSE, cl = workers,
                     compare = by_rejection),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  list(seed = seed, rows = estimate_rows, kept = nrow(input$sumstat),
       accepted_rejection = nrow(rejection$unadj.values),
       regression = by_regression$summary, rejection = by_rejection$summary,
       check = check$table, joint = check$joint[c("distance", "joint_p", "mc_error", "n")],
       agreement = check$agreement, verdict = Tarnwick:::predictive_verdict(check),
       warnings = warnings, nsim = check_nsim, alpha = check$alpha)
}

# model choice on nancycats: infinite alleles against stepwise mutation.
choice_rows <- 25000L
choose_nancycats <- function(seed) {
  prior <- list(mutation = c(0.05, 10), migration = c(0.5, 50), distribution = "log-uniform")
  sample <- list(npop = 50, design = design)
  scenarios <- list(iam = c(list(model = "iam"), sample, prior),
                    smm = c(list(model = "smm"), sample, prior))
  set.seed(seed)
  table <- simulate_scenarios(scenarios, nsets = choice_rows, progress = FALSE, cl = workers)
  input <- suppressMessages(abc_input(table, observed))
  forest <- model_choice(input, "abcrf", ntree = 500)
  rejection <- model_choice(input, "postpr", tolerances = c(0.002, 0.005, 0.01, 0.05),
                            nval = 200)
  strip <- function(choice) choice[setdiff(names(choice), "fit")]
  iam <- suppressMessages(abc_input(table, observed, scenario = "iam"))
  iam_fit <- suppressWarnings(abc::abc(iam$target, iam$param, iam$sumstat, tol = 0.02,
                                       method = "loclinear", transf = "logit",
                                       logit.bounds = iam$bounds))
  iam_check <- predictive_check(posterior_summary(iam_fit, iam), nsim = check_nsim,
                                progress = FALSE, cl = workers)
  list(seed = seed, rows = choice_rows, forest = strip(forest), rejection = strip(rejection),
       iam_check = iam_check$table, iam_joint = iam_check$joint[c("joint_p", "mc_error", "n")],
       iam_verdict = Tarnwick:::predictive_verdict(iam_check), nsim = check_nsim)
}

started <- Sys.time()
results <- list(
  nancycats = lapply(seeds, estimate_nancycats),
  model_choice = lapply(seeds, choose_nancycats),
  made_with = as.character(utils::packageVersion("Tarnwick"))
)
dir.create("inst/extdata", showWarnings = FALSE, recursive = TRUE)
saveRDS(results, "inst/extdata/vignette-results.rds", version = 2)
message(sprintf("done in %.1f minutes", as.numeric(difftime(Sys.time(), started, units = "mins"))))
