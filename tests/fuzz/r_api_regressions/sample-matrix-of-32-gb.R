simulate_island_model(1, "smm", 4, 2, 4, 2^31 - 1, mutation = c(0.1, 1), migration = c(0.5, 2))
