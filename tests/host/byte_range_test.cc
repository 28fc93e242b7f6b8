/*
 * Tests parse_byte_range(header, size), which returns an empty outer optional for an unsatisfiable
 * range, an empty inner one for "serve the whole file", and otherwise inclusive first/last clamped
 * to the size. For example, "-100" of 1000 gives 900-999 and "-5000" gives 0-999.
 */
#include "host/byte_range.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteRange, Parsing) {
  struct Case {
    const char* header;
    std::uint64_t size;
    int kind;  // 0 whole file, 1 range, 2 unsatisfiable
    std::uint64_t first, last;
  } cases[] = {
      {"bytes=0-99", 1000, 1, 0, 99},   {"bytes=100-", 1000, 1, 100, 999},     {"bytes=-100", 1000, 1, 900, 999},
      {"bytes=-5000", 1000, 1, 0, 999}, {"bytes=900-5000", 1000, 1, 900, 999}, {"bytes=1000-", 1000, 2, 0, 0},
      {"bytes=-0", 1000, 2, 0, 0},      {"bytes=5-2", 1000, 0, 0, 0},          {"bytes=0-1,5-6", 1000, 0, 0, 0},
      {"items=0-1", 1000, 0, 0, 0},     {"bytes=a-b", 1000, 0, 0, 0},          {"", 1000, 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto r = parse_byte_range(c.header, c.size);
    if (c.kind == 2) {
      EXPECT_FALSE(r.has_value()) << c.header;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.header;
    // Only a present inner value is a real range, while inverted, multiple, non-bytes or malformed
    // headers fall back to the whole file.
    EXPECT_EQ(r->has_value(), c.kind == 1) << c.header;
    if (c.kind == 1) {
      EXPECT_EQ((*r)->first, c.first) << c.header;
      EXPECT_EQ((*r)->last, c.last) << c.header;
    }
  }
}

}  // namespace
