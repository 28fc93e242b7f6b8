#pragma once
// The byte range of an asset answer ("Range: bytes=a-b").
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

struct ByteRange {
  std::uint64_t first;
  std::uint64_t last;  // inclusive
};

// Parses one "Range: bytes=a-b" header against a file size. Nothing for an absent or
// unsupported header (serve it whole); an error when the range cannot be satisfied (416).
std::expected<std::optional<ByteRange>, std::string> parse_byte_range(std::string_view header, std::uint64_t size);
