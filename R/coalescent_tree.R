# simulate_coalescent_tree: replicate genealogies in demes of explicit size
# with a two-state marker, and per replicate the number of genes in the
# ancestral state 0 in each sampled deme.

simulate_coalescent_tree <- function(npop, deme_size, migration, mutation, nsampled = npop,
                                     sample_size, nrep, dir = NULL) {
  call <- sys.call()
  check_given(missing_arguments(c("npop", "deme_size", "migration", "mutation", "sample_size",
                                  "nrep")), call)
  npop <- check_whole_number(npop, "npop", 1L, call)
  deme_size <- check_whole_number(deme_size, "deme_size", 1L, call)
  migration <- check_rate(migration, "migration", call)
  mutation <- check_rate(mutation, "mutation", call)
  nsampled <- check_whole_number(nsampled, "nsampled", 1L, call, max = npop,
                                 max_name = "npop")
  sample_size <- check_whole_number(sample_size, "sample_size", 1L, call)
  check_sample_genes(as.double(nsampled) * sample_size, c(nsampled, sample_size), call)
  nrep <- check_whole_number(nrep, "nrep", 0L, call)
  check_directory(dir, call)
  if (!is.null(dir)) lock_timeout(call)
  genes <- as.double(nsampled) * sample_size
  problem <- migration_problem(migration, npop, nsampled, genes)
  if (!is.na(problem)) stop_argument(paste("'migration'", problem), call)
  # Pairs in one deme coalesce at rate 1 / deme_size; only the migrations
  # cost work one by one (a branch's mutations are one draw).
  max_events <- max_events_option(call)
  events <- expected_events(genes, nsampled, npop, migration, pair_rate = 1 / deme_size)
  if (events > max_events) {
    stop_argument(sprintf(paste(
      "one genealogy would take about %s events (deme_size %s, migration %s), more than the",
      "bound of %s (option 'tarnwick.max_events')"
    ), format_events(events), format(deme_size), format(migration), format(max_events)), call)
  }
  # The lines of tmp.dat as strings, their fields, and the count matrix.
  check_memory(as.double(nrep) * (120 + 80 * as.double(nsampled)),
               sprintf("a run of %d replicates", nrep), call)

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
