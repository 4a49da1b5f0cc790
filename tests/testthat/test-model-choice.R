# model_choice(): the reliability figures of abcrf and abc::postpr in one
# shape. Infinite-alleles and stepwise data differ plainly in their
# allele-size variances, so both methods tell them apart almost always.

model_choice_table <- function() {
  design <- list(npop = 6, nsampled = 3, sample_size = 8, nloci = 6)
  prior <- list(mutation = c(0.5, 3), migration = c(1, 4))
  set.seed(61)
  simulate_scenarios(list(iam = c(list(model = "iam"), design, prior),
                          smm = c(list(model = "smm"), design, prior)),
                     nsets = 150, progress = FALSE)
}

test_that("rejection: the tolerance of fewest cross-validation errors, its confusion and postpr's probability", {
  skip_if_not_installed("abc")
  table <- model_choice_table()
  input <- suppressMessages(abc_input(table[-1, ], table[1, ]))
  set.seed(62)
  choice <- model_choice(input, "postpr", tolerances = c(0.2, 0.05, 0.1), nval = 20)
  expect_identical(choice$tolerance_errors$tolerance, c(0.05, 0.1, 0.2))
  expect_identical(choice$tolerance, choice$tolerance_errors$tolerance[
    which.min(choice$tolerance_errors$prior_error)])
  expect_identical(dimnames(choice$confusion), list(c("iam", "smm"), c("iam", "smm")))
  expect_identical(rowSums(choice$confusion), c(iam = 20, smm = 20))
  expect_equal(choice$prior_error, 1 - sum(diag(choice$confusion)) / 40)
  expect_lt(choice$prior_error, 0.2)
  # The probability is abc's own at the chosen tolerance, computed again here.
  reference <- summary(abc::postpr(input$target, input$index, input$sumstat,
                                   tol = choice$tolerance, method = "rejection"),
                       print = FALSE)$Prob
  expect_identical(choice$chosen, "iam")
  expect_equal(choice$posterior_probability, unname(max(reference)))
  # the share is of the accepted simulations, a share of the table
  expect_identical(choice$accepted, as.integer(ceiling(choice$tolerance * 299)))
  printed <- capture.output(print(choice))
  expect_identical(printed[2:3], c(
    sprintf("  chosen: iam, posterior probability %s (share of the %d accepted simulations)",
            format(signif(max(reference), 3)), choice$accepted),
    sprintf("  prior error rate (20 cross-validation samples per scenario): %s",
            format(signif(choice$prior_error, 3)))
  ))
  expect_match(printed[1], "^Model choice by rejection \\(abc::postpr, tolerance .* over 299 simulations of 2 scenarios \\(iam 149, smm 150\\)$")
  # a tolerance that accepts one simulation gives a probability of 1, and says so
  one <- suppressWarnings(model_choice(input, "postpr", tolerances = 0.002, nval = 5))
  expect_identical(one$accepted, 1L)
  expect_identical(capture.output(print(one))[2],
                   sprintf("  chosen: %s, posterior probability 1 (share of the 1 accepted simulation)",
                           one$chosen))
})

test_that("random forest: the out-of-bag confusion matrix and prior error, the chosen scenario; plotted", {
  skip_if_not_installed("abcrf")
  table <- model_choice_table()
  input <- suppressMessages(abc_input(table[-1, ], table[1, ]))
  set.seed(63)
  choice <- model_choice(input, ntree = 100)
  expect_identical(choice$chosen, "iam")
  expect_identical(rowSums(choice$confusion), c(iam = 149, smm = 150))
  expect_equal(choice$prior_error, 1 - sum(diag(choice$confusion)) / 299)
  expect_lt(choice$prior_error, 0.2)
  expect_gt(choice$posterior_probability, 0.5)
  expect_equal(sum(choice$probabilities), 1)
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  on.exit(unlink(path), add = TRUE)
  drawn <- plot(choice)
  grDevices::dev.off()
  expect_equal(drawn$shares, choice$confusion / rowSums(choice$confusion))
  expect_identical(drawn$probabilities, choice$probabilities)
})

test_that("model_choice refuses what it cannot use", {
  one <- data.frame(mutation = 1:4, migration = 1:4, tot_het = c(0.1, 0.2, 0.3, 0.4))
  input <- suppressMessages(abc_input(one, c(tot_het = 0.2)))
  expect_error(model_choice(input),
               "'input' must be the value of abc_input() for a table of at least two scenarios",
               fixed = TRUE)
  two <- suppressMessages(abc_input(cbind(scenario = factor(c("a", "a", "b", "b")), one),
                                    c(tot_het = 0.2)))
  expect_error(model_choice(two, "postpr", nval = 3),
               "'nval' must be a single whole number between 1 and 'the rows of the smallest scenario' (2)",
               fixed = TRUE)
  expect_error(model_choice(two, "postpr", tolerances = 0), "'tolerances' must be numbers above 0",
               fixed = TRUE)
  expect_error(model_choice(two, "lda"), "'method' must be one of \"abcrf\", \"postpr\"",
               fixed = TRUE)
})
