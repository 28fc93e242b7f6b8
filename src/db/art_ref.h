#pragma once
// Where the pages find a title's images through qlimg: a platform key and an id.
#include <cstdint>
#include <optional>
#include <string>

struct ArtRefValue {
  std::string platform;
  int64_t id = 0;
  bool operator==(const ArtRefValue&) const = default;
};
using ArtRef = std::optional<ArtRefValue>;

// Present only when both the title's platform and its id are known.
inline ArtRef make_art_ref(std::optional<std::string> platform, std::optional<int64_t> id) {
  if (!platform || !id) return std::nullopt;
  return ArtRefValue{std::move(*platform), *id};
}
