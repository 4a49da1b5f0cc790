# model_choice(): which scenario of a reference table the observed row
# supports, and how far the choice can be trusted: the confusion matrix of
# simulations whose scenario is known (out-of-bag for a random forest,
# cross-validated for rejection), the prior error rate, and the posterior
# probability of the chosen scenario. The work is done by abcrf or abc;
# this helper puts their figures side by side in one shape.

model_choice <- function(input, method = c("abcrf", "postpr"), ntree = 500L,
                         tolerances = c(0.01, 0.05, 0.1), nval = 100L, ...) {
  call <- sys.call()
  if (!inherits(input, "abc_input") || is.null(input$index) ||
      length(unique(input$index)) < 2L) {
    stop_argument(paste0("'input' must be the value of abc_input() for a table of at least ",
                         "two scenarios"), call)
  }
  method <- check_choice(method, "method", c("abcrf", "postpr"), call, sep = ", ")
  package <- if (method == "abcrf") "abcrf" else "abc"
  if (!requireNamespace(package, quietly = TRUE)) {
    stop_tarnwick(sprintf("model_choice(method = \"%s\") needs the package %s", method,
                          package), call)
  }
  counts <- table(factor(input$index, levels = levels(input$data$scenario)))
  choice <- if (method == "abcrf") {
    ntree <- check_whole_number(ntree, "ntree", 1L, call)
    model_choice_forest(input, ntree, ...)
  } else {
    if (!is.numeric(tolerances) || length(tolerances) == 0L || anyNA(tolerances) ||
        any(tolerances <= 0 | tolerances > 1)) {
      stop_argument("'tolerances' must be numbers above 0 and at most 1", call)
    }
    nval <- check_whole_number(nval, "nval", 1L, call, max = min(counts),
                               max_name = "the rows of the smallest scenario")
    model_choice_rejection(input, sort(tolerances), nval, ...)
  }
  structure(c(list(method = method, rows = counts), choice), class = "tarnwick_model_choice")
}

model_choice_forest <- function(input, ntree, ...) {
  # abcrf's formula (ranger's) takes syntactic column names only, which deme
  # labels ("pop-01" in "het.pop-01") need not give: the forest sees the
  # statistics under make.names() of theirs, the target alike.
  data <- input$data
  statistics <- setdiff(names(data), "scenario")
  syntactic <- make.names(statistics, unique = TRUE)
  names(data)[match(statistics, names(data))] <- syntactic
  target <- as.data.frame(as.list(stats::setNames(input$target[statistics], syntactic)))
  fit <- abcrf::abcrf(scenario ~ ., data = data, ntree = ntree, paral = FALSE, ...)
  prediction <- stats::predict(fit, target, training = data, ntree = ntree, paral = FALSE)
  labels <- levels(input$data$scenario)
  confusion <- fit$model.rf$confusion.matrix[labels, labels, drop = FALSE]
  votes <- prediction$vote[1, labels]
  list(chosen = as.character(prediction$allocation),
       posterior_probability = unname(prediction$post.prob[1]),
       prior_error = unname(fit$prior.err),
       confusion = confusion,
       probabilities = votes / sum(votes), probabilities_are = "votes",
       tolerance = NULL, tolerance_errors = NULL, ntree = ntree, fit = fit)
}

# The tolerance is the one of the grid with the fewest misclassified
# cross-validation samples (the smallest of equals); the confusion matrix and
# prior error rate are those of that tolerance.
model_choice_rejection <- function(input, tolerances, nval, ...) {
  cv <- abc::cv4postpr(input$index, input$sumstat, nval = nval, tols = tolerances,
                       method = "rejection", ...)
  labels <- levels(input$data$scenario)
  confusions <- lapply(seq_along(tolerances), function(i) {
    estimated <- factor(cv$estim[[i]], levels = labels)
    table(true = factor(cv$true, levels = labels), estimated = estimated)
  })
  errors <- vapply(confusions, function(m) 1 - sum(diag(m)) / sum(m), numeric(1))
  best <- which.min(errors)
  tolerance <- tolerances[best]
  fit <- abc::postpr(input$target, input$index, input$sumstat, tol = tolerance,
                     method = "rejection")
  probabilities <- summary(fit, print = FALSE)$Prob[labels]
  probabilities[is.na(probabilities)] <- 0
  names(probabilities) <- labels
  confusion <- unclass(confusions[[best]])
  list(chosen = labels[which.max(probabilities)],
       posterior_probability = unname(max(probabilities)),
       prior_error = errors[best],
       confusion = matrix(confusion, nrow = length(labels), dimnames = list(labels, labels)),
       probabilities = probabilities, probabilities_are = "posterior probabilities",
       tolerance = tolerance, accepted = length(fit$values),
       tolerance_errors = data.frame(tolerance = tolerances, prior_error = errors),
       nval = nval, fit = fit)
}

print.tarnwick_model_choice <- function(x, digits = 3, ...) {
  how <- if (x$method == "abcrf") {
    sprintf("random forest (abcrf, %d trees)", x$ntree)
  } else {
    sprintf("rejection (abc::postpr, tolerance %g chosen by cross-validation)", x$tolerance)
  }
  cat(sprintf("Model choice by %s over %s simulations of %d scenarios (%s)\n", how,
              format(sum(x$rows), big.mark = ","), length(x$rows),
              paste(sprintf("%s %d", names(x$rows), x$rows), collapse = ", ")))
  # a rejection probability is a share of the accepted simulations, which a
  # small tolerance can make a handful
  cat(sprintf("  chosen: %s, posterior probability %s%s\n", x$chosen,
              format(signif(x$posterior_probability, digits)),
              if (is.null(x$accepted)) "" else
                sprintf(" (share of the %d accepted simulation%s)", x$accepted,
                        if (x$accepted == 1L) "" else "s")))
  cat(sprintf("  prior error rate (%s): %s\n",
              if (x$method == "abcrf") "out-of-bag" else
                sprintf("%d cross-validation samples per scenario", x$nval),
              format(signif(x$prior_error, digits))))
  if (!is.null(x$tolerance_errors)) {
    cat(sprintf("  error rate by tolerance: %s\n",
                paste(sprintf("%g: %s", x$tolerance_errors$tolerance,
                              format(signif(x$tolerance_errors$prior_error, digits))),
                      collapse = ", ")))
  }
  cat("  confusion matrix (rows: true scenario; columns: assigned):\n")
  print(x$confusion)
  invisible(x)
}

# Left: the confusion matrix as the share of each true scenario assigned to
# each; right: the votes or posterior probabilities for the observed row.
# Returns both.
plot.tarnwick_model_choice <- function(x, ...) {
  shares <- x$confusion / rowSums(x$confusion)
  labels <- rownames(shares)
  k <- length(labels)
  old <- graphics::par(mfrow = c(1L, 2L), mar = c(4, 5, 3, 1))
  on.exit(graphics::par(old), add = TRUE)
  graphics::image(seq_len(k), seq_len(k), t(shares)[, k:1, drop = FALSE], zlim = c(0, 1),
                  col = grDevices::gray.colors(10, start = 0.95, end = 0.45), axes = FALSE, xlab = "assigned", ylab = "true",
                  main = sprintf("prior error rate %.3g", x$prior_error))
  graphics::axis(1, seq_len(k), labels)
  graphics::axis(2, seq_len(k), rev(labels), las = 1)
  graphics::text(rep(seq_len(k), each = k), rep(k:1, k), sprintf("%.2f", shares))
  graphics::barplot(x$probabilities, ylim = c(0, 1), ylab = x$probabilities_are,
                    main = sprintf("chosen: %s (%.3g)", x$chosen, x$posterior_probability))
  invisible(list(shares = shares, probabilities = x$probabilities))
}
