#pragma once
// Where the pages find a title's images through qlimg: a platform key and an id. Every record
// that carries one writes its "art" member through serialize_art_ref.
#include <cstdint>
#include <nlohmann/json.hpp>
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

// Writes the member "art" of `object`: null or {"platform", "id"} in that order.
inline void serialize_art_ref(nlohmann::ordered_json& object, const ArtRef& art) {
  if (!art) {
    object["art"] = nullptr;
    return;
  }
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["platform"] = art->platform;
  value["id"] = art->id;
  object["art"] = std::move(value);
}
