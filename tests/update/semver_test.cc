/*
 * Checks the version rules of parse_semver, format_semver and compare_semver. A version is
 * accepted only as three dot-separated numbers with optional pre-release and build parts, and a
 * parsed version formats back to exactly its input text. compare_semver yields an ordering that
 * the test compares with the result of <=> on list positions.
 */
#include "update/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each valid text must format back to itself, so build metadata and pre-release text are kept
// verbatim. The largest accepted major is 18446744073709551615, the maximum of a 64-bit unsigned
// number; one more is refused. Leading zeros in the three numbers and in numeric pre-release
// identifiers, empty identifiers, a trailing "-" or "+", underscores and non-ASCII letters are
// refused.
TEST(SemVer, ParsesOnlyStrictVersions) {
  const std::vector<std::string> valid = {"0.1.0",
                                          "1.2.3",
                                          "10.20.30",
                                          "1.0.0-alpha",
                                          "1.0.0-alpha.1",
                                          "1.0.0-0.3.7",
                                          "1.0.0-x.7.z.92",
                                          "1.0.0-alpha+001",
                                          "1.0.0+20130313144700",
                                          "1.0.0-beta+exp.sha.5114f85",
                                          "1.0.0-alpha-a.b-c",
                                          "18446744073709551615.0.0"};
  for (const auto& v : valid) {
    auto parsed = parse_semver(v);
    ASSERT_TRUE(parsed) << v;
    EXPECT_EQ(format_semver(*parsed), v);
  }
  const std::vector<std::string> invalid = {"",
                                            "1",
                                            "1.2",
                                            "1.2.3.4",
                                            "v1.2.3",
                                            " 1.2.3",
                                            "1.2.3 ",
                                            "01.2.3",
                                            "1.02.3",
                                            "1.2.03",
                                            "1.2.3-",
                                            "1.2.3+",
                                            "1.2.3-01",
                                            "1.2.3-a..b",
                                            "1.2.3-a_b",
                                            "1.2.3+a..b",
                                            "-1.2.3",
                                            "1.2.x",
                                            "18446744073709551616.0.0",
                                            "1.2.3-ä"};
  for (const auto& v : invalid) EXPECT_FALSE(parse_semver(v)) << v;
  // Build identifiers may carry leading zeros, pre-release numbers may not.
  EXPECT_TRUE(parse_semver("1.0.0+001"));
}

// Comparing every pair by position checks both directions and equality on the diagonal:
// compare_semver(a, b) must match i <=> j. Numeric identifiers compare by value, so beta.2 is
// below beta.11 and 0.10.0 above 0.2.0. In this list build metadata also ranks: 0.1.0 is below
// 0.1.0+build, which is below 0.1.0+build.2, then +build.10, then +build.x.
TEST(SemVer, OrdersAsTheVersionRuleSays) {
  // Strictly ascending.
  const std::vector<std::string> ascending = {
      "0.0.9",         "0.1.0-alpha", "0.1.0-alpha.1", "0.1.0-alpha.beta", "0.1.0-beta",    "0.1.0-beta.2",
      "0.1.0-beta.11", "0.1.0-rc.1",  "0.1.0",         "0.1.0+build",      "0.1.0+build.2", "0.1.0+build.10",
      "0.1.0+build.x", "0.1.1",       "0.2.0",         "0.10.0",           "1.0.0",         "2.0.0",
      "10.0.0",
  };
  for (size_t i = 0; i < ascending.size(); ++i) {
    for (size_t j = 0; j < ascending.size(); ++j) {
      const auto a = *parse_semver(ascending[i]), b = *parse_semver(ascending[j]);
      EXPECT_TRUE(compare_semver(a, b) == (i <=> j)) << ascending[i] << " vs " << ascending[j];
    }
  }
  // Numeric identifiers rank below alphanumeric ones whatever their value.
  EXPECT_TRUE(compare_semver(*parse_semver("1.0.0-999"), *parse_semver("1.0.0-a")) < 0);
  // Equal versions, also with equal build metadata.
  EXPECT_TRUE(compare_semver(*parse_semver("1.0.0-rc.1+b"), *parse_semver("1.0.0-rc.1+b")) == 0);
}

}  // namespace
