# simulate_coalescent_tree: replicate genealogies in demes of explicit size
# with a two-state marker, and per replicate the number of genes in the
# ancestral state 0 in each sampled deme.

simulate_coalescent_tree <- function(npop, deme_size, migration, mutation, nsampled = npop,
                                     sample_size, nrep, dir = NULL) {
  call <- sys.call()
  npop <- check_whole_number(npop, "npop", 1L, call)
  deme_size <- check_whole_number(deme_size, "deme_size", 1L, call)
  migration <- check_rate(migration, "migration", call)
  mutation <- check_rate(mutation, "mutation", call)
  nsampled <- check_whole_number(nsampled, "nsampled", 1L, call, max = npop,
                                 max_name = "npop")
  sample_size <- check_whole_number(sample_size, "sample_size", 1L, call)
  check_sample_fits(nsampled, sample_size, call)
  nrep <- check_whole_number(nrep, "nrep", 0L, call)
  check_directory(dir, call)
  problem <- migration_problem(migration, npop, nsampled, as.double(nsampled) * sample_size)
  if (!is.na(problem)) stop_argument(paste("'migration'", problem), call)

  settings <- list(npop = npop, deme_size = deme_size, migration = migration,
                   mutation = mutation, nsampled = nsampled, sample_size = sample_size,
                   nrep = nrep)
  lines <- in_private_directory(function() run_tree_routine(settings, call))
  counts <- as.integer(unlist(split_fields(lines), use.names = FALSE))
  if (length(lines) != nrep || length(counts) != nrep * nsampled || anyNA(counts)) {
    stop_tarnwick("the simulation stopped: tmp.dat does not hold one count per sampled deme and replicate",
                  call)
  }
  result <- matrix(counts, nrow = nrep, ncol = nsampled, byrow = TRUE,
                   dimnames = list(NULL, paste0("deme", seq_len(nsampled))))
  if (!is.null(dir)) {
    write_run_files(dir, list("tmp.dat" = lines), result = result, call = call)
  }
  result
}
