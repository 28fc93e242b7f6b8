/*
 * Parses one Range header value into an inclusive byte range clipped to the file size, and reports
 * unsatisfiable ranges through invalid_error.
 */
#include "host/byte_range.h"

#include <charconv>

// Gives no range, so the caller serves the file whole, when the "bytes=" prefix is missing, when
// several ranges are listed, when there is no dash or when a number is bad. It gives an error only
// when the start is at or past the end, or when zero trailing bytes are asked for.
AppResult<std::optional<ByteRange>> parse_byte_range(std::string_view header, std::uint64_t size) {
  constexpr std::string_view prefix = "bytes=";
  if (!header.starts_with(prefix)) return std::optional<ByteRange>();
  std::string_view spec = header.substr(prefix.size());
  if (spec.find(',') != std::string_view::npos) return std::optional<ByteRange>();  // whole file
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return std::optional<ByteRange>();
  auto parse = [](std::string_view s, std::uint64_t& out) {
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size() && !s.empty();
  };
  std::string_view a = spec.substr(0, dash), b = spec.substr(dash + 1);
  std::uint64_t first = 0, last = 0;
  if (a.empty()) {  // suffix range: the last n bytes
    std::uint64_t n = 0;
    if (!parse(b, n)) return std::optional<ByteRange>();
    // Any suffix range of an empty file is unsatisfiable, because the file has no last byte.
    if (n == 0 || size == 0) return invalid_error("unsatisfiable");
    first = n >= size ? 0 : size - n;
    return std::optional<ByteRange>(ByteRange{first, size - 1});
  }
  if (!parse(a, first)) return std::optional<ByteRange>();
  if (b.empty()) {
    last = size == 0 ? 0 : size - 1;
  } else if (!parse(b, last) || last < first) {
    return std::optional<ByteRange>();
  }
  if (first >= size) return invalid_error("unsatisfiable");
  // An end past the file is clipped: "bytes=10-99" on a 50-byte file gives 10-49.
  if (last >= size) last = size - 1;
  return std::optional<ByteRange>(ByteRange{first, last});
}
