# The installed help pages as a reader sees them. The Rd parser reads the
# inside of \code{} as R code, so an apostrophe there opens a string that
# swallows the markup up to the next apostrophe: the page still parses and
# renders, only wrongly. What gives such a page away is markup in the rendered
# text, or quotes that do not pair up. An equation without its text form
# shows its LaTeX in the text help, another trap of the same kind.

help_pages <- function() {
  tools::Rd_db("Tarnwick", lib.loc = dirname(find.package("Tarnwick")))
}

# Renders one parsed page as text with typographic quotes, whatever the
# session's locale, and collects the renderer's warnings.
help_render_text <- function(rd) {
  old_ctype <- Sys.getlocale("LC_CTYPE")
  old_quotes <- options(useFancyQuotes = TRUE)
  on.exit({
    Sys.setlocale("LC_CTYPE", old_ctype)
    options(old_quotes)
  })
  utf8 <- suppressWarnings(Sys.setlocale("LC_CTYPE", "C.UTF-8"))
  if (!nzchar(utf8)) Sys.setlocale("LC_CTYPE", "en_US.UTF-8")
  warnings <- character()
  lines <- withCallingHandlers(
    {
      out <- textConnection("rendered", "w", local = TRUE)
      tools::Rd2txt(rd, out = out, outputEncoding = "UTF-8")
      close(out)
      rendered
    },
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    }
  )
  list(text = paste(lines, collapse = "\n"), warnings = warnings,
       fancy = l10n_info()[["UTF-8"]])
}

help_render_html <- function(rd) {
  warnings <- character()
  lines <- withCallingHandlers(
    {
      out <- textConnection("rendered", "w", local = TRUE)
      tools::Rd2HTML(rd, out = out, no_links = TRUE)
      close(out)
      rendered
    },
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    }
  )
  list(text = paste(lines, collapse = "\n"), warnings = warnings)
}

# Whether every opening quote is closed before the next one opens.
help_quotes_pair_up <- function(text) {
  marks <- regmatches(text, gregexpr("[\u2018\u2019]", text))[[1]]
  depth <- cumsum(ifelse(marks == "\u2018", 1, -1))
  all(depth %in% c(0, 1)) && (length(depth) == 0 || depth[length(depth)] == 0)
}

test_that("the quote check finds the apostrophe that swallows markup", {
  page <- tools::parse_Rd(textConnection(c(
    "\\name{x}\\alias{x}\\title{x}",
    "\\description{\\code{Can't open a}, \\code{Can't open b}}")))
  rendered <- help_render_text(page)
  expect_match(rendered$text, "\\code{", fixed = TRUE)
  if (rendered$fancy) expect_false(help_quotes_pair_up("\u2018a\u2019 \u2018b\u2018 c\u2019"))
})

test_that("every help page renders without warnings, leaked markup or stray quotes", {
  pages <- help_pages()
  expect_gte(length(pages), 6)
  for (name in names(pages)) {
    text <- help_render_text(pages[[name]])
    expect_identical(text$warnings, character(), info = name)
    # Rd markup left in the output: a command, or an escaped brace or
    # percent; or the LaTeX of an equation given without its text form.
    expect_false(grepl("\\\\[A-Za-z]+|\\\\[{}%]", text$text), label = paste("markup in", name))
    expect_true(!text$fancy || help_quotes_pair_up(text$text), label = paste("quotes of", name))
    html <- help_render_html(pages[[name]])
    expect_identical(html$warnings, character(), info = name)
    # The head sets up the browser's typesetting of mathematics, which is
    # LaTeX in the body too; the rest is prose.
    body <- sub(".*<body>", "", html$text)
    prose <- gsub("<code class=\"reqn\">.*?</code>", "", body, perl = TRUE)
    expect_false(grepl("\\\\[A-Za-z]+\\{", prose), label = paste("HTML markup in", name))
  }
})

# The targets of the \link{} commands of a parsed page.
help_links <- function(rd) {
  if (identical(attr(rd, "Rd_tag"), "\\link")) return(paste(unlist(rd), collapse = ""))
  if (!is.list(rd)) return(character())
  unlist(lapply(rd, help_links))
}

test_that("the package page links every exported function", {
  links <- help_links(help_pages()[["Tarnwick-package.Rd"]])
  expect_setequal(intersect(links, getNamespaceExports("Tarnwick")),
                  getNamespaceExports("Tarnwick"))
})

# The examples show a property by printing identical(...) or all.equal(...)
# at top level; a reader takes the printed value as the property, so each of
# them has to come out TRUE. Examples not run by R CMD check are left out.
help_example_claims <- function(rd) {
  file <- tempfile(fileext = ".R")
  on.exit(unlink(file))
  tools::Rd2ex(rd, out = file, commentDonttest = TRUE, commentDontrun = TRUE)
  if (!file.exists(file)) return(list())
  exprs <- parse(file, keep.source = FALSE)
  env <- new.env(parent = globalenv())
  claims <- list()
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  old_wd <- setwd(tempdir())
  on.exit(setwd(old_wd), add = TRUE)
  for (expr in exprs) {
    value <- suppressWarnings(suppressMessages(
      utils::capture.output(result <- eval(expr, env))))
    if (is.call(expr) && as.character(expr[[1]])[1] %in% c("identical", "all.equal", "isTRUE"))
      claims[[length(claims) + 1]] <- list(code = deparse1(expr), value = result)
  }
  claims
}

test_that("every identical() or all.equal() an example prints is TRUE", {
  pages <- help_pages()
  for (name in names(pages)) {
    for (claim in help_example_claims(pages[[name]]))
      expect_true(isTRUE(claim$value), label = paste0(name, ": ", claim$code))
  }
})
