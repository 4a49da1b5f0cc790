# The random stream of a chunk that does not run on the caller's own stream.

# One draw from the caller's stream seeds the chunk streams, so consecutive
# runs differ and set.seed() reproduces them: chunk i gets the i-th stream of
# L'Ecuyer-CMRG from there. The caller's generator kind is left as it was.
chunk_streams <- function(n) {
  first_seed <- sample.int(.Machine$integer.max, 1L)
  saved <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
  on.exit(assign(".Random.seed", saved, envir = globalenv()), add = TRUE)
  set.seed(first_seed, kind = "L'Ecuyer-CMRG")
  stream <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
  streams <- vector("list", n)
  for (i in seq_len(n)) {
    streams[[i]] <- stream
    stream <- parallel::nextRNGStream(stream)
  }
  streams
}

# The generator a chunk draws from: Mersenne-Twister, as fast as the
# caller's default, with all 624 words of its state taken from the first 624
# uniforms of the chunk's L'Ecuyer-CMRG stream. The normal and sample kinds
# stay those of the stream (the caller's).
chunk_generator_state <- function(stream) {
  saved <- get0(".Random.seed", envir = globalenv(), inherits = FALSE)
  on.exit(restore_random_seed(saved), add = TRUE)
  assign(".Random.seed", stream, envir = globalenv())
  words <- floor(stats::runif(624L) * 2^32)
  words <- ifelse(words >= 2^31, words - 2^32, words)
  mersenne_twister <- 3L
  c(stream[1] %/% 100L * 100L + mersenne_twister, 624L, as.integer(words))
}

restore_random_seed <- function(saved) {
  if (is.null(saved)) {
    if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
      rm(".Random.seed", envir = globalenv())
    }
  } else {
    assign(".Random.seed", saved, envir = globalenv())
  }
}
