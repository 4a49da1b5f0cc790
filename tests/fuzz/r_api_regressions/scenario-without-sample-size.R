simulate_scenarios(list(a = list(model = "smm", npop = 4, nloci = 2, mutation = c(0, 1), migration = c(1, 2))), 2)
