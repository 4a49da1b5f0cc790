# Tables of about 400 statistics (every group on a design of 12 demes, with
# labels that are not syntactic names) through the ABC helpers: the columns
# keep their names and values, nothing is dropped for being one of many.

wide_design <- function() {
  labels <- sprintf("pop-%02d", 1:12)
  sizes <- matrix(c(4, 6, 5), nrow = 12, ncol = 3, dimnames = list(labels, c("A", "B", "C")))
  sizes[3, 2] <- 0  # one gap
  Tarnwick:::new_island_design(as.table(sizes))
}

wide_scenarios <- function(design) {
  all <- c("island", "size", "deme", "pair", "spread")
  list(small = list(model = "smm", npop = 12, design = design, mutation = c(0.5, 6),
                    migration = c(0.2, 5), statistics = all),
       large = list(model = "smm", npop = 40, design = design, mutation = c(0.5, 6),
                    migration = c(0.2, 5), statistics = all))
}

test_that("a table of 400 statistics goes through abc_input, the posterior and the check", {
  skip_if_not_installed("abc")
  design <- wide_design()
  scenarios <- wide_scenarios(design)
  set.seed(41)
  table <- simulate_scenarios(scenarios["small"], 200, progress = FALSE)
  statistics <- setdiff(names(table), c("scenario", "mutation", "migration"))
  expect_identical(length(statistics), 9L + 4L + 48L + 330L + 6L)
  expect_true(all(c("het.pop-01", "F_ST.pop-01.pop-12", "DAS.pop-11.pop-12") %in% statistics))

  observed <- table[1, statistics]
  input <- abc_input(table[-1, ], observed)
  # only statistics constant over the table are dropped, whatever their number
  constant <- statistics[vapply(statistics, function(s) {
    x <- table[-1, s]
    x <- x[is.finite(x)]
    length(unique(x)) <= 1L
  }, logical(1))]
  expect_setequal(names(input$sumstat), setdiff(statistics, c(constant, input$dropped$statistics)))
  expect_gt(ncol(input$sumstat), 350L)
  expect_identical(names(input$target), names(input$sumstat))
  expect_identical(unname(input$target), unname(unlist(observed[names(input$target)])))
  expect_match(capture.output(print(input)),
               "^  statistics by group: island 9, size 4, deme [0-9]+, pair [0-9]+, spread 6$",
               all = FALSE)

  # a group's name stands for its columns
  chosen <- abc_input(table[-1, ], observed, statistics = c("island", "spread"))
  expected <- setdiff(c(Tarnwick:::stats_names, grep("^sd_", statistics, value = TRUE)),
                      c(constant, chosen$dropped$statistics))
  expect_identical(names(chosen$sumstat), expected)
  error <- expect_error(abc_input(table[-1, c("mutation", "migration", "tot_het")],
                                  observed, statistics = "pair"), class = "tarnwick_error")
  expect_match(conditionMessage(error), "names columns that 'table' does not have: pair",
               fixed = TRUE)

  fit <- abc::abc(input$target, input$param, input$sumstat, tol = 0.2, method = "rejection")
  posterior <- posterior_summary(fit, input)
  expect_s3_class(posterior, "tarnwick_posterior")

  check <- suppressWarnings(predictive_check(posterior, nsim = 40, progress = FALSE))
  set.seed(2)
  pairs_only <- suppressWarnings(predictive_check(posterior, nsim = 20, statistics = "pair",
                                                  progress = FALSE))
  expect_identical(unique(pairs_only$table$group), "pair")
  expect_identical(nrow(pairs_only$table), 330L)
  checked <- check$table$statistic
  expect_gt(length(checked), 350L)
  expect_identical(unique(check$table$group), c("island", "size", "deme", "pair", "spread"))
  expect_identical(check$table$group[checked == "het.pop-01.pop-02"], "pair")
  expect_identical(check$table$group[checked == "het.pop-01"], "deme")
  printed <- capture.output(print(check))
  expect_true(all(c("per deme (48):", "per pair of demes (330):") %in% printed))
})

test_that("random-forest model choice takes a table of 400 statistics", {
  skip_if_not_installed("abcrf")
  design <- wide_design()
  set.seed(43)
  table <- simulate_scenarios(wide_scenarios(design), 120, progress = FALSE)
  statistics <- setdiff(names(table), c("scenario", "mutation", "migration"))
  input <- abc_input(table[-1, ], table[1, statistics])
  expect_gt(ncol(input$sumstat), 350L)
  # abcrf's linear discriminant axes warn of collinear statistics (the
  # summaries of a few loci are), which is no fault of the table
  choice <- suppressWarnings(model_choice(input, method = "abcrf", ntree = 40))
  expect_s3_class(choice, "tarnwick_model_choice")
  expect_true(choice$chosen %in% c("small", "large"))
  expect_identical(sort(rownames(choice$confusion)), c("large", "small"))
})
