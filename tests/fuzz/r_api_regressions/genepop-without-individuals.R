{
  file <- tempfile()
  writeLines(c("Title", "Locus1", "Locus2", "POP"), file)
  island_genotypes(file)
}
