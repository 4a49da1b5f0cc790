# Argument checks shared by the exported functions. Each check stops with an
# error that names the argument and is attributed to the user's call, so the
# user sees "Error in simulate_island_model(...) : 'npop' must be ...".

# Every error the package raises is one of these: class "tarnwick_error"
# first, so that a caller can catch the package's own failures apart from
# others', attributed to the user's call, with any data the failed call
# computed in named fields (for example `partial`, the rows completed before
# a simulation failed).
tarnwick_error <- function(message, call = NULL, ...) {
  structure(class = c("tarnwick_error", "error", "condition"),
            list(message = message, call = call, ...))
}

stop_tarnwick <- function(message, call = NULL, ...) {
  stop(tarnwick_error(message, call, ...))
}

# Warnings alike, of class "tarnwick_warning".
warn_tarnwick <- function(message, call = NULL) {
  warning(structure(class = c("tarnwick_warning", "warning", "condition"),
                    list(message = message, call = call)))
}

stop_argument <- function(message, call) {
  stop_tarnwick(message, call)
}

# The required arguments a call left out, all named in one error, as R
# names the first of them ("argument ... is missing, with no default").
check_given <- function(absent, call) {
  if (length(absent) == 0L) {
    return(invisible(TRUE))
  }
  stop_argument(sprintf("argument%s %s %s missing, with no default",
                        if (length(absent) == 1L) "" else "s",
                        paste0("'", absent, "'", collapse = ", "),
                        if (length(absent) == 1L) "is" else "are"), call)
}

# The names among `required` that the calling function was called without.
missing_arguments <- function(required, env = parent.frame()) {
  required[vapply(required, function(name) eval(call("missing", as.name(name)), env),
                  logical(1))]
}

is_whole_number <- function(x) {
  is.numeric(x) && length(x) == 1L && !is.na(x) && is.finite(x) && x == trunc(x)
}

# The native routines take 32-bit integers, so every count must fit one.
check_whole_number <- function(x, name, min, call, max = .Machine$integer.max,
                               max_name = NULL) {
  if (is_whole_number(x) && x >= min && x <= max) {
    return(invisible(as.integer(x)))
  }
  if (is.null(max_name)) {
    message <- sprintf("'%s' must be a single whole number of at least %d", name, min)
  } else {
    message <- sprintf("'%s' must be a single whole number between %d and '%s' (%d)",
                       name, min, max_name, max)
  }
  stop_argument(message, call)
}

check_rate <- function(x, name, call) {
  if (is.numeric(x) && length(x) == 1L && !is.na(x) && is.finite(x) && x >= 0) {
    return(invisible(as.double(x)))
  }
  stop_argument(sprintf("'%s' must be a single finite number of at least 0", name), call)
}

check_flag <- function(x, name, call) {
  if (is.logical(x) && length(x) == 1L && !is.na(x)) {
    return(invisible(x))
  }
  stop_argument(sprintf("'%s' must be TRUE or FALSE", name), call)
}

check_directory <- function(dir, call) {
  if (is.null(dir)) {
    return(invisible(NULL))
  }
  if (is.character(dir) && length(dir) == 1L && !is.na(dir) && dir.exists(dir)) {
    return(invisible(dir))
  }
  stop_argument("'dir' must be NULL or the path of an existing directory", call)
}

# Every node pool of a run holds 2n - 1 nodes for the n genes of a locus,
# and the library counts them in an int. `scalar`: c(nsampled, sample_size)
# when the sample was given so.
check_sample_genes <- function(genes, scalar, call) {
  too_large <- which(2 * genes - 1 > .Machine$integer.max)
  if (length(too_large) == 0L) {
    return(invisible(TRUE))
  }
  if (!is.null(scalar)) {
    stop_argument(sprintf(paste(
      "a sample of 'nsampled' (%d) demes of 'sample_size' (%d) genes is too large to simulate"
    ), scalar[1], scalar[2]), call)
  }
  stop_argument(sprintf("the sample of locus %d is too large to simulate", too_large[1]), call)
}

check_choice <- function(x, name, choices, call, sep = " or ") {
  if (identical(x, choices)) {
    return(choices[1])
  }
  if (is.character(x) && length(x) == 1L && !is.na(x) && x %in% choices) {
    return(x)
  }
  stop_argument(sprintf("'%s' must be one of %s", name,
                        paste0("\"", choices, "\"", collapse = sep)), call)
}

# Settings under which the genealogy could never be completed, for a vector
# of migration parameters, by the rule every native run applies
# (tarnwick_migration_problems): lineages in different demes that never
# migrate can never meet, a lineage cannot migrate out of an island of one
# deme, event rates that overflow leave no event to choose, and a waiting
# time that overflows leaves the branches above it without a length. The
# rule's words gain what the call knows of the sample. `demes` is the
# largest number of demes holding genes at one locus (of `nsampled` sampled
# demes), `genes` the largest sample of a locus. Returns one problem per
# value, NA where there is none.
migration_problem <- function(migration, npop, demes, genes, nsampled = demes) {
  genes <- as.double(genes)
  found <- .Call(tarnwick_migration_problems, as.double(migration), as.integer(npop),
                 as.integer(demes), genes)
  context <- c(
    "none between demes" = if (demes == nsampled) {
      sprintf(" ('nsampled' = %d)", nsampled)
    } else {
      sprintf(" (%d typed at one locus)", demes)
    },
    "nowhere to go" = " ('npop' = 1)",
    "too large" = sprintf(" of %.0f genes", genes),
    "too small" = "",
    "invalid" = ""
  )
  problem <- found$words
  named <- !is.na(found$problem)
  problem[named] <- paste0(problem[named], context[found$problem[named]])
  problem
}
