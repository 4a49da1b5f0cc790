simulate_scenarios(list(a = list(model = "kam", npop = 2e+09, sample_size = 4, nloci = 2147483647, mutation = c(0.5, 2), migration = 1e+300)), nsets = 0, progress = FALSE)
