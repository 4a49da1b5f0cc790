# simulate_island_model: the statistics table for a prior, from one call of
# the native island run or from several consecutive calls (chunks), in this
# process or on the workers of a cluster.

model_codes <- c(iam = 0L, kam = 1L, smm = 2L, gsm = 3L)

simulate_island_model <- function(prior, model, npop, nsampled = npop, sample_size, nloci,
                                  dir = NULL, progress = interactive(), cl = NULL,
                                  chunks = NULL, chunk = NULL,
                                  branch_length = c("exact", "truncated"), k_alleles = 10L,
                                  genotypes = FALSE, design = NULL, rate_shape = NULL,
                                  gsm_shape = NULL, size_stats = FALSE, statistics = "island",
                                  snp = NULL, ...) {
  call <- sys.call()
  plan <- island_model_plan(environment(), call)
  island_model_table(run_island_model(plan, call), plan, environment())
}

# A function with the arguments of simulate_island_model() that returns the
# checked plan of such a call instead of running it: a scenario is checked
# once, with every other, before any of them runs.
island_model_planner <- function(call) {
  planner <- simulate_island_model
  body(planner) <- bquote(island_model_plan(environment(), quote(.(call))))
  planner
}

# Every argument of a call of simulate_island_model() (its frame `args`)
# checked once, in the order of the arguments, with nothing drawn and
# nothing large allocated: the plan of the call, which run_island_model()
# carries out.
island_model_plan <- function(args, call) {
  given <- function(name) !eval(call("missing", as.name(name)), args)
  arg <- function(name) get(name, envir = args, inherits = FALSE)
  design <- arg("design")
  required <- c("prior", "model", "npop",
                if (is.null(design)) "sample_size",
                if (is.null(design) && !(given("sample_size") && is.matrix(arg("sample_size"))))
                  "nloci")
  check_given(required[!vapply(required, given, logical(1))], call)
  model <- arg("model")
  if (!is.character(model) || length(model) != 1L || !(model %in% model_names)) {
    stop_argument("'model' must be one of \"iam\", \"kam\", \"smm\", \"gsm\" or \"snp\"", call)
  }
  npop <- check_whole_number(arg("npop"), "npop", 1L, call)
  # A design of observed data gives the whole sample: its demes, loci and
  # gene copies per deme and locus. A vector or matrix of sample sizes says
  # how many demes are sampled, and a matrix how many loci.
  if (!is.null(design)) {
    if (given("nsampled") || given("sample_size") || given("nloci")) {
      stop_argument("'design' gives the sample: leave out 'nsampled', 'sample_size' and 'nloci'",
                    call)
    }
    sample <- sample_from_sizes(design_settings(design, npop, call)$sample_size, call)
  } else {
    sample_size <- arg("sample_size")
    nsampled <- if (!given("nsampled") && is.numeric(sample_size) && length(sample_size) > 1L) {
      NROW(sample_size)
    } else {
      arg("nsampled")
    }
    nsampled <- check_whole_number(nsampled, "nsampled", 1L, call, max = npop, max_name = "npop")
    nloci <- if (given("nloci")) arg("nloci") else ncol(sample_size)
    nloci <- check_whole_number(nloci, "nloci", 1L, call)
    sample <- sample_plan(sample_size, nsampled, nloci, call)
  }
  run <- run_settings(arg, call)
  genotypes <- run$genotypes
  deme_labels <- if (!is.null(design)) design$demes else seq_len(nrow(sample$sizes))
  chosen <- statistics_settings(args, given, model, run, deme_labels, call)
  snp <- chosen$snp
  statistics <- chosen$statistics
  statistic_columns <- chosen$columns
  prior <- arg("prior")
  drawn <- is_whole_number(prior)
  shapes <- shape_settings(arg, model, drawn, call)
  draw_arguments <- prior_ranges_given(args, model, call)
  # draw_prior() leaves out the shapes that are not ranges (NULL here).
  source <- prior_source(prior, draw_arguments, call,
                         lapply(shapes, function(shape) if (length(shape) == 2L) shape))
  check_model_columns(source$columns, model, shapes, call)
  nsets <- source$nsets
  check_table_memory(nsets, source$columns, model, statistic_columns,
                     if (genotypes) sum(sample$genes) else 0, call)

  settings <- table_settings(model, npop, sample$sizes, snp, statistics, deme_labels, run)
  # A shape that is one number holds for every row; a drawn one is a column.
  for (name in names(shapes)) if (length(shapes[[name]]) == 1L) settings[[name]] <- shapes[[name]]
  if (is.null(run$chunks)) run$chunks <- default_chunks(run$cl, run$progress)
  list(model = model, npop = npop, sample = sample, source = source, shapes = shapes,
       settings = settings, dir = run$dir, progress = run$progress, cl = run$cl,
       chunks = run$chunks, chunk = run$chunk, genotypes = genotypes,
       max_events = run$max_events, statistic_columns = statistic_columns, snp = snp,
       statistics = statistics)
}

# The arguments that say how and where a table is run, and the branch rule,
# K and the outputs asked for, checked in this order for
# simulate_island_model() and simulate_demography() alike (`arg` reads the
# call's frame). Options are read now, so that a wrong one stops the call
# before it simulates anything.
run_settings <- function(arg, call) {
  dir <- arg("dir")
  check_directory(dir, call)
  if (!is.null(dir)) lock_timeout(call)
  max_events <- max_events_option(call)
  progress <- check_flag(arg("progress"), "progress", call)
  cl <- arg("cl")
  check_cluster(cl, call)
  chunks <- arg("chunks")
  if (!is.null(chunks)) chunks <- check_whole_number(chunks, "chunks", 1L, call)
  chunk <- check_chunk(arg("chunk"), chunks, cl, call)
  branch_length <- check_choice(arg("branch_length"), "branch_length", c("exact", "truncated"),
                                call)
  k_alleles <- check_whole_number(arg("k_alleles"), "k_alleles", 2L, call)
  genotypes <- check_flag(arg("genotypes"), "genotypes", call)
  size_stats <- check_flag(arg("size_stats"), "size_stats", call)
  list(dir = dir, max_events = max_events, progress = progress, cl = cl, chunks = chunks,
       chunk = chunk, branch_length = branch_length, k_alleles = k_alleles,
       genotypes = genotypes, size_stats = size_stats)
}

# The memory of a table of `nsets` rows, checked before anything is drawn:
# the prior's columns, the statistics (the nine of sim_stats.out are
# computed whether or not they are asked for) and `genes` genotypes a row.
check_table_memory <- function(nsets, prior_columns, model, statistic_columns, genes, call) {
  columns <- length(prior_columns) +
    length(if (model == "snp") statistic_columns else union(stats_names, statistic_columns))
  check_memory(table_bytes(nsets, columns, genes),
               sprintf("a table of %.0f data sets", as.double(nsets)), call)
}

# The SNP settings of model "snp" (NULL for the others, which may not set
# them), the statistics asked for and the table's columns of them, named
# after `deme_labels`.
statistics_settings <- function(args, given, model, run, deme_labels, call) {
  snp_given <- get("snp", envir = args, inherits = FALSE)
  snp <- if (model == "snp") {
    check_no_stale_table(run$dir, call)
    snp_plan(args, given, run$size_stats, run$genotypes, call)
  } else if (!is.null(snp_given)) {
    stop_argument("'snp' is a setting of model \"snp\" only", call)
  }
  statistics <- get("statistics", envir = args, inherits = FALSE)
  if (model == "snp") {
    statistics <- check_snp_statistics(statistics, call)
    columns <- snp_columns_checked(statistics, deme_labels, call)
  } else {
    statistics <- check_statistics(statistics, run$size_stats, call)
    columns <- statistics_columns(statistics, deme_labels, call)
  }
  list(snp = snp, statistics = statistics, columns = columns)
}

# The engine's settings of a table of `npop` demes and the sample `sizes`.
table_settings <- function(model, npop, sizes, snp, statistics, deme_labels, run) {
  if (model == "snp") {
    return(snp_engine_settings(npop, sizes, snp, statistics, deme_labels, run$genotypes))
  }
  engine_settings(model_codes[[model]], run$k_alleles, npop, sizes, run$branch_length,
                  genotypes = run$genotypes, size_stats = "size" %in% statistics,
                  groups = native_groups(statistics),
                  group_names = group_column_names(statistics, deme_labels))
}

# The gamma shapes of the call (a number, a range to draw from, or NULL),
# gsm_shape only for model "gsm".
shape_settings <- function(arg, model, drawn, call) {
  gsm_shape <- arg("gsm_shape")
  shapes <- list(rate_shape = check_shape(arg("rate_shape"), "rate_shape", drawn, call),
                 gsm_shape = check_shape(gsm_shape, "gsm_shape", drawn, call))
  if (!is.null(gsm_shape) && model != "gsm") {
    stop_argument("'gsm_shape' is a setting of model \"gsm\" only", call)
  }
  shapes
}

# The ranges given in ... (of the call's frame `args`) for the prior's
# parameters; gsm_p only for model "gsm".
prior_ranges_given <- function(args, model, call) {
  draw <- eval(quote(list(...)), args)
  if ("gsm_p" %in% names(draw) && model != "gsm") {
    stop_argument("'gsm_p' is a parameter of model \"gsm\" only", call)
  }
  draw
}

model_names <- c(names(model_codes), "snp")

# The settings of model "snp", checked: infinite sites under the exact rule,
# without the settings of the microsatellite models.
snp_plan <- function(args, given, size_stats, genotypes, call) {
  snp <- check_snp_settings(get("snp", envir = args, inherits = FALSE), call)
  if (given("branch_length") &&
      !identical(get("branch_length", envir = args, inherits = FALSE), "exact")) {
    stop_argument("model \"snp\" places its mutations under the exact rule: leave out 'branch_length' or give \"exact\"", call)
  }
  if (given("k_alleles")) stop_argument("'k_alleles' is a setting of model \"kam\" only", call)
  if (size_stats) stop_argument("'size_stats' has no meaning for model \"snp\"", call)
  if (genotypes && snp$sites == "all") {
    stop_argument(paste0("the genotypes of model \"snp\" are given for one site per locus: ",
                         "use snp = snp_settings(sites = \"one\")"), call)
  }
  snp
}

# The prior is drawn only once every argument has passed, so that a refused
# call leaves R's random stream where it was.
run_island_model <- function(plan, call) {
  prior <- prior_from_source(plan$source, call)
  check_prior_values(prior, plan, call)
  check_model_values(prior, plan$shapes, call)
  nsets <- nrow(prior)
  ranges <- chunk_ranges(nsets, plan$chunks)
  cl <- if (nsets == 0L) NULL else plan$cl
  table <- with_local_cluster(cl, function(cl) {
    run_chunks(prior, plan$settings, ranges, cl, plan$chunk, plan$progress, call)
  })
  if (!is.null(plan$chunk)) {
    # An array job's piece: the rows of its chunk only.
    prior <- prior[array_chunk_rows(plan$chunk, ranges), , drop = FALSE]
  }
  result <- cbind(prior, as.data.frame(table$stats[, plan$statistic_columns, drop = FALSE]))
  rownames(result) <- NULL
  if (plan$genotypes) attr(result, "genotypes") <- table$genotypes
  if (!is.null(plan$dir)) {
    files <- list("prior_val.in" = prior_lines(prior))
    # The table of the nine statistics belongs to the microsatellite models.
    if (plan$model != "snp") {
      files[["sim_stats.out"]] <- format_stats_table(table$stats[, stats_names, drop = FALSE])
    }
    write_run_files(plan$dir, files, result = result, call = call,
                    absent = stale_tables(plan$model == "snp"))
  }
  result
}

# The sample: one number for every sampled deme and locus, one per sampled
# deme (the same at every locus), or a matrix of sampled demes x loci; 0
# means a deme not typed at a locus. Checked once, into what the engine and
# the later checks take: the integer matrix `sizes`, and per locus the genes
# and the demes holding them.
sample_plan <- function(sample_size, nsampled, nloci, call) {
  scalar <- is_whole_number(sample_size)
  if (scalar) sample_size <- check_whole_number(sample_size, "sample_size", 1L, call)
  shape_ok <- is.numeric(sample_size) && length(sample_size) >= 1L &&
    (if (is.matrix(sample_size)) {
      nrow(sample_size) == nsampled && ncol(sample_size) == nloci
    } else {
      length(sample_size) %in% c(1L, nsampled)
    })
  if (!shape_ok) {
    stop_argument(sprintf(paste0(
      "'sample_size' must be one number, one number per sampled deme (%d), or a matrix ",
      "of %d sampled demes x %d loci"
    ), nsampled, nsampled, nloci), call)
  }
  values <- as.vector(sample_size)
  if (anyNA(values) || any(!is.finite(values)) || any(values != trunc(values)) ||
      any(values < 0) || any(values > .Machine$integer.max)) {
    stop_argument("'sample_size' must hold whole numbers of at least 0 (0: not typed)", call)
  }
  if (!is.matrix(sample_size)) {
    # The same sample at every locus: the one column decides, before the
    # matrix of every locus is built (or even a column of every deme).
    one <- length(values) == 1L
    genes <- if (one) values * as.double(nsampled) else sum(as.double(values))
    check_sample_genes(genes, if (scalar) c(nsampled, sample_size), call)
    check_memory(16 * as.double(nsampled) * nloci,
                 sprintf("a sample of %d demes x %d loci", nsampled, nloci), call)
    demes <- if (one) nsampled * (values > 0) else sum(values > 0)
    sizes <- matrix(as.integer(values), nrow = nsampled, ncol = nloci)
    return(list(sizes = sizes, genes = rep(genes, nloci), demes = rep(demes, nloci)))
  }
  sample_from_sizes(matrix(as.integer(sample_size), nrow = nsampled, ncol = nloci), call)
}

# The sample of a checked matrix of gene counts (a design's, or the user's).
sample_from_sizes <- function(sizes, call) {
  genes <- colSums(matrix(as.double(sizes), nrow = nrow(sizes)))
  if (any(genes < 1)) {
    stop_argument(sprintf("'sample_size' has no gene copy at locus %d", which(genes < 1)[1]),
                  call)
  }
  check_sample_genes(genes, NULL, call)
  list(sizes = sizes, genes = genes, demes = colSums(sizes > 0L))
}

# A prior is a data frame with columns mutation and migration, a two-column
# matrix (columns so named, or mutation first), or a number of data sets to
# draw with generate.prior()'s arguments given in `...`, which are these.
prior_draw_arguments <- c("mutation", "migration", "distribution", "gsm_p")

# Where the prior comes from, checked: a draw (everything checked, nothing
# drawn yet) or the rows given, with its number of rows and its columns.
prior_source <- function(prior, draw_arguments, call, shape_ranges = list()) {
  passed <- names(draw_arguments)
  if (length(draw_arguments) > 0L) {
    if (!is_whole_number(prior)) {
      stop_argument("arguments in '...' are used only when 'prior' is a number of data sets",
                    call)
    }
    if (is.null(passed) || any(passed == "") || !all(passed %in% prior_draw_arguments)) {
      stop_argument(paste0(
        "the arguments in '...' must be named 'mutation', 'migration', 'distribution' or ",
        "'gsm_p'"
      ), call)
    }
  }
  if (is_whole_number(prior)) {
    # Named here as the caller knows it, not as generate.prior()'s nsets.
    check_whole_number(prior, "prior", 0L, call)
    if (!all(c("mutation", "migration") %in% passed)) {
      stop_argument(paste0(
        "when 'prior' is a number of data sets, ranges 'mutation' and 'migration' ",
        "must be given to draw them"
      ), call)
    }
    distribution <- if (is.null(draw_arguments$distribution)) "uniform" else
      draw_arguments$distribution
    draw <- check_prior_draw(prior, draw_arguments$mutation, draw_arguments$migration,
                             distribution, call,
                             extra = c(list(gsm_p = draw_arguments$gsm_p), shape_ranges))
    return(list(draw = draw, nsets = draw$nsets,
                columns = c("mutation", "migration", names(draw$extra))))
  }
  rows <- given_prior(prior, call)
  list(rows = rows, nsets = nrow(rows), columns = names(rows))
}

prior_from_source <- function(source, call) {
  if (is.null(source$draw)) source$rows else draw_checked_prior(source$draw, call)
}

given_prior <- function(prior, call) {
  if (is.matrix(prior) && is.numeric(prior) && ncol(prior) == 2L) {
    # Columns are taken in order only when they do not say otherwise: one
    # named after a parameter while the other is not would be taken against
    # its name (a first column "migration" as the mutation parameter).
    named <- intersect(c("mutation", "migration"), colnames(prior))
    if (length(named) == 1L) {
      stop_argument(sprintf(paste0(
        "'prior' is a matrix with a column '%s' but none '%s': name both columns, or ",
        "neither (they are then taken as mutation, migration)"
      ), named, setdiff(c("mutation", "migration"), named)), call)
    }
    columns <- if (length(named) == 2L) c("mutation", "migration") else 1:2
    return(data.frame(mutation = as.double(prior[, columns[1]]),
                      migration = as.double(prior[, columns[2]])))
  }
  if (is.data.frame(prior) && all(c("mutation", "migration") %in% names(prior)) &&
      is.numeric(prior$mutation) && is.numeric(prior$migration)) {
    kept <- data.frame(mutation = as.double(prior$mutation),
                       migration = as.double(prior$migration))
    # Columns of further parameters travel with the prior into the table.
    for (name in intersect(extra_prior_parameters, names(prior))) {
      if (!is.numeric(prior[[name]])) {
        stop_argument(sprintf("column '%s' of 'prior' must be numeric", name), call)
      }
      kept[[name]] <- as.double(prior[[name]])
    }
    return(kept)
  }
  stop_argument(paste0(
    "'prior' must be a data frame with numeric columns 'mutation' and 'migration', ",
    "a numeric matrix of two columns, or a number of data sets"
  ), call)
}

# The rows of the prior against the sample: parameters that are finite
# numbers of at least 0, migration values under which the genealogies can be
# completed, and genealogies whose expected work stays within the bound.
check_prior_values <- function(prior, plan, call) {
  for (name in c("mutation", "migration")) {
    values <- prior[[name]]
    bad <- which(!is.finite(values) | values < 0)
    if (length(bad) > 0L) {
      stop_argument(sprintf(
        "row %d of 'prior': the %s parameter must be a finite number of at least 0",
        bad[1], name
      ), call)
    }
  }
  # The rules hold locus by locus: the most demes typed at one locus, and the
  # largest sample of a locus.
  sample <- plan$sample
  demes <- max(sample$demes)
  genes <- max(sample$genes)
  problems <- migration_problem(prior$migration, plan$npop, demes, genes, nrow(sample$sizes))
  bad <- which(!is.na(problems))
  if (length(bad) > 0L) {
    stop_argument(sprintf("row %d of 'prior': the migration parameter %s", bad[1],
                          problems[bad[1]]), call)
  }
  events <- expected_events(genes, demes, plan$npop, prior$migration, prior$mutation)
  bad <- which(events > plan$max_events)
  if (length(bad) > 0L) {
    stop_argument(sprintf(paste(
      "row %d of 'prior': one genealogy would take about %s events (mutation %s, migration %s),",
      "more than the bound of %s (option 'tarnwick.max_events')"
    ), bad[1], format_events(events[bad[1]]), format(prior$mutation[bad[1]]),
    format(prior$migration[bad[1]]), format(plan$max_events)), call)
  }
  invisible(TRUE)
}

# rate_shape and gsm_shape: NULL (the same value at every locus), one number
# above 0 (Inf: no variation) for every data set, or, when the prior is drawn,
# a range c(low, high) to draw one per data set.
check_shape <- function(shape, name, drawn, call) {
  if (is.null(shape)) {
    return(NULL)
  }
  one <- is.numeric(shape) && length(shape) == 1L && !is.na(shape) && shape > 0
  range <- drawn && is.numeric(shape) && length(shape) == 2L && all(is.finite(shape)) &&
    shape[1] > 0 && shape[1] <= shape[2]
  if (!one && !range) {
    stop_argument(sprintf(paste0(
      "'%s' must be NULL, one number above 0 (Inf: no variation), or, when 'prior' is a ",
      "number of data sets, a range c(low, high) of finite numbers with 0 < low <= high"
    ), name), call)
  }
  as.double(shape)
}

# P and the shapes, by the columns the prior has or will have: P under "gsm"
# only, and always there; each shape from the argument or from a column of
# the prior, not both.
check_model_columns <- function(columns, model, shapes, call) {
  if (model == "gsm" && !("gsm_p" %in% columns)) {
    stop_argument(paste0(
      "model \"gsm\" needs P: a column 'gsm_p' of 'prior', or a range 'gsm_p' when ",
      "'prior' is a number of data sets"
    ), call)
  }
  for (name in c("gsm_p", "gsm_shape")) {
    if (model != "gsm" && name %in% columns) {
      stop_argument(sprintf("'prior' has a column '%s', a parameter of model \"gsm\" only",
                            name), call)
    }
  }
  for (name in names(shapes)) {
    if (length(shapes[[name]]) == 1L && name %in% columns) {
      stop_argument(sprintf("'%s' is given both as an argument and as a column of 'prior'",
                            name), call)
    }
  }
  invisible(TRUE)
}

# The values of P and the shapes: each in its range, and a gamma scale
# (mean / shape) that is a finite number.
check_model_values <- function(prior, shapes, call) {
  for (name in intersect(extra_prior_parameters, names(prior))) {
    bad <- extra_values_bad(prior[[name]], name)
    if (length(bad) > 0L) {
      stop_argument(sprintf("row %d of 'prior': '%s' must lie in %s", bad[1], name,
                            extra_value_range[[name]]), call)
    }
  }
  means <- list(rate_shape = prior$mutation, gsm_shape = prior$gsm_p)
  for (name in names(shapes)) {
    shape <- if (!is.null(prior[[name]])) prior[[name]] else shapes[[name]]
    if (length(shape) == 0L || is.null(means[[name]])) next
    bad <- which(!is.finite(means[[name]] / shape) & is.finite(shape))
    if (length(bad) > 0L) {
      stop_argument(sprintf(paste0(
        "row %d of 'prior': '%s' is so small that the gamma scale (mean / shape) is not ",
        "a finite number"
      ), bad[1], name), call)
    }
  }
  invisible(TRUE)
}
