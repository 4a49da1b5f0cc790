// Names of table-driven test cases, taken from each case's `what` text, so
// that a failure names the case rather than its index.
#ifndef TARNWICK_TESTS_CASE_NAMES_H
#define TARNWICK_TESTS_CASE_NAMES_H

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace fixtures {

struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case> &info) const {
    std::string name;
    for (const char *c = info.param.what; *c != '\0'; ++c)
      name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
  }
};

}  // namespace fixtures

#endif
