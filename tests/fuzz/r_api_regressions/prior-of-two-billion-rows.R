generate.prior(2^31 - 1, c(0, 1), c(0, 1))
