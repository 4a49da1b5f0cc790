// Checks of sampled moments against theory, as the R suite makes them: an
// estimate passes within kToleranceSE standard errors (estimated from the
// sample) of its expectation, and the sample must be large enough that a 10%
// error in the expectation is at least kPowerSE standard errors, so that
// such an error fails unless the estimate strays 3 of them towards the truth.
#ifndef TARNWICK_TESTS_THEORY_CHECKS_H
#define TARNWICK_TESTS_THEORY_CHECKS_H

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

namespace theory {

constexpr double kToleranceSE = 4;
constexpr double kPowerSE = 7;

// The sample's mean and variance, and the standard errors of both (the
// variance's from the fourth central moment).
struct Moments {
  double mean, variance, mean_se, variance_se;
};

inline Moments moments(const std::vector<double> &values) {
  const double n = static_cast<double>(values.size());
  double sum = 0;
  for (const double x : values) sum += x;
  const double mean = sum / n;
  double m2 = 0, m4 = 0;
  for (const double x : values) {
    const double d = (x - mean) * (x - mean);
    m2 += d;
    m4 += d * d;
  }
  m2 /= n;
  m4 /= n;
  return {mean, m2 * n / (n - 1), sqrt(m2 / n), sqrt((m4 - m2 * m2) / n)};
}

inline ::testing::AssertionResult near_theory(double estimate, double standard_error,
                                              double expected) {
  const double distance = fabs(estimate - expected) / standard_error;
  const double power = 0.1 * fabs(expected) / standard_error;
  if (power < kPowerSE)
    return ::testing::AssertionFailure()
           << "too small a sample: a 10% error in " << expected << " is " << power
           << " standard errors (of " << standard_error << "), not " << kPowerSE;
  if (distance > kToleranceSE)
    return ::testing::AssertionFailure()
           << estimate << " is " << distance << " standard errors (of " << standard_error
           << ") from the expected " << expected;
  return ::testing::AssertionSuccess();
}

}  // namespace theory

#endif
