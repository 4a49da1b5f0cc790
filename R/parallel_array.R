# Array jobs: each job of an array (Slurm, say) computes chunk `chunk` of
# `chunks` in its own process, on that chunk's own stream, and nothing else;
# the pieces of all the jobs, bound in chunk order, are the table one call
# with `chunks` chunks would have given.

# The chunk count must be the one every job of the array is given.
check_chunk <- function(chunk, chunks, cl, call) {
  if (is.null(chunk)) {
    return(NULL)
  }
  if (is.null(chunks)) {
    stop_argument("'chunk' needs 'chunks', the number of chunks of the whole table", call)
  }
  if (!is.null(cl)) {
    stop_argument("'chunk' computes one chunk in this process: 'cl' must be NULL", call)
  }
  check_whole_number(chunk, "chunk", 1L, call, max = chunks, max_name = "chunks")
}

# This job's piece. Its genotype sets are numbered from its own first row.
run_array_chunk <- function(tasks, chunk, prior, settings, ranges, call) {
  if (chunk > length(tasks)) {
    # More chunks than data sets: this job's piece is empty.
    return(bind_chunks(list(simulate_chunk(prior[0L, , drop = FALSE], settings)),
                       list(integer())))
  }
  results <- list(global_chunk_worker()(tasks[[chunk]]))
  bind_results(results, tasks[chunk], ranges[chunk], list(seq_along(ranges[[chunk]])), call)
}

# The prior rows of an array job's piece.
array_chunk_rows <- function(chunk, ranges) {
  if (chunk <= length(ranges)) ranges[[chunk]] else integer()
}
