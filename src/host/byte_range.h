#pragma once
// The byte range of an asset answer ("Range: bytes=a-b").
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/app_error.h"

struct ByteRange {
  std::uint64_t first;
  std::uint64_t last;  // inclusive
};

// Parses one "Range: bytes=a-b" header against a file size. Nothing for an absent or
// unsupported header (serve it whole); an error when the range cannot be satisfied (416).
AppResult<std::optional<ByteRange>> parse_byte_range(std::string_view header, std::uint64_t size);
