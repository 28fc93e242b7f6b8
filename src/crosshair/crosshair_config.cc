/*
 * Turns the crosshair's look between the CrosshairConfig record and JSON, and repairs a record so
 * that every field is in range. Reading accepts a JSON object keyed by the names in `kFields`, or
 * an array in that same order. Both forms go through `set_field`, which maps a field's position in
 * `kFields` to its member and its strict type reader. Readers never repair values;
 * `sanitize_crosshair_config` does that as a separate step. Writing emits the same keys in
 * `kFields` order.
 */
#include "crosshair/crosshair_config.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/json_repeated_keys.h"

namespace {

using nlohmann::json;

// The only shape names `sanitize_crosshair_config` keeps. The comparison is exact and
// case-sensitive.
constexpr std::array<std::string_view, 7> kShapes = {"cross",        "dot",       "circle", "crossDot",
                                                     "crossOutline", "circleDot", "t"};
// JSON key names by field position. A key's index here is the case `set_field` uses, and an
// array's element i fills field i, so the order must match the switch there.
constexpr std::array<std::string_view, 12> kFields = {
    "shape",        "color",   "opacity",          "size",         "thickness", "gap", "dotSize",
    "circleRadius", "outline", "outlineThickness", "outlineColor", "shadow"};
constexpr std::string_view kRecord = "struct CrosshairConfig";

// Describes the offending value for an error message. A string's JSON form is cut to its first 200
// characters, quotes included, so a huge value cannot flood the error text.
std::string kind_of(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::string:
      return "string " + v.dump().substr(0, 200);
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::unexpected<AppError> invalid_type(const json& v, std::string_view expected) {
  return message_error("invalid type: " + kind_of(v) + ", expected " + std::string(expected));
}

AppResult<std::string> read_text(const json& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.get<std::string>();
}

AppResult<bool> read_flag(const json& v) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  return v.get<bool>();
}

// nlohmann stores non-negative integers as unsigned and negative ones as signed, so both kinds are
// checked. For example, -1 and 4294967296 are out of range. A float such as 6.0 is a type error
// even though its value is whole.
AppResult<std::uint32_t> read_u32(const json& v) {
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > std::numeric_limits<std::uint32_t>::max())
      return message_error("invalid value: integer `" + v.dump() + "`, expected u32");
    return static_cast<std::uint32_t>(n);
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n < 0 || n > std::numeric_limits<std::uint32_t>::max())
      return message_error("invalid value: integer `" + v.dump() + "`, expected u32");
    return static_cast<std::uint32_t>(n);
  }
  return invalid_type(v, "u32");
}

// Any JSON number is accepted, so an integer 1 reads as 1.0.
AppResult<double> read_f64(const json& v) {
  if (!v.is_number()) return invalid_type(v, "f64");
  return v.get<double>();
}

// Sets field `index` from `v`.
AppResult<void> set_field(CrosshairConfig& c, std::size_t index, const json& v) {
  auto put = [](auto& field, auto read) -> AppResult<void> {
    if (!read) return std::unexpected(read.error());
    field = std::move(*read);
    return {};
  };
  switch (index) {
    case 0:
      return put(c.shape, read_text(v));
    case 1:
      return put(c.color, read_text(v));
    case 2:
      return put(c.opacity, read_f64(v));
    case 3:
      return put(c.size, read_u32(v));
    case 4:
      return put(c.thickness, read_u32(v));
    case 5:
      return put(c.gap, read_u32(v));
    case 6:
      return put(c.dot_size, read_u32(v));
    case 7:
      return put(c.circle_radius, read_u32(v));
    case 8:
      return put(c.outline, read_flag(v));
    case 9:
      return put(c.outline_thickness, read_u32(v));
    case 10:
      return put(c.outline_color, read_text(v));
    default:
      return put(c.shadow, read_flag(v));
  }
}

// Linear search for the exact, case-sensitive key. Its position is the `set_field` index.
std::optional<std::size_t> match_crosshair_config_field(std::string_view key) {
  for (std::size_t i = 0; i < kFields.size(); ++i)
    if (kFields[i] == key) return i;
  return std::nullopt;
}

std::uint32_t clamp_u32(std::uint32_t v, std::uint32_t low, std::uint32_t high) { return std::clamp(v, low, high); }

std::string upper_ascii(std::string s) {
  for (auto& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

}  // namespace

CrosshairConfig default_crosshair_config() { return CrosshairConfig{}; }

// For example, "#00ff88" passes, while "00FF88" (no '#') and "#00FF8" (six characters) fail.
bool is_hex_color(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return false;
  return std::all_of(text.begin() + 1, text.end(), [](char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
  });
}

// Colors are checked before they are upper-cased, and a bad one takes the default, so "#abc123"
// becomes "#ABC123" and "red" becomes "#00FF88".
CrosshairConfig sanitize_crosshair_config(CrosshairConfig c) {
  const CrosshairConfig d = default_crosshair_config();
  if (std::find(kShapes.begin(), kShapes.end(), c.shape) == kShapes.end()) c.shape = d.shape;
  if (!is_hex_color(c.color)) c.color = d.color;
  if (!is_hex_color(c.outline_color)) c.outline_color = d.outline_color;
  c.color = upper_ascii(std::move(c.color));
  c.outline_color = upper_ascii(std::move(c.outline_color));
  // A NaN or infinite opacity becomes 1.0. A finite one is rounded to two decimals and then
  // clamped, so 0.456 becomes 0.46, 0.04 becomes 0.1, and 3.0 becomes 1.0.
  if (!std::isfinite(c.opacity)) {
    c.opacity = 1.0;
  } else {
    c.opacity = std::round(c.opacity * 100.0) / 100.0;  // halves away from zero
  }
  c.opacity = std::clamp(c.opacity, 0.1, 1.0);
  c.size = clamp_u32(c.size, 1, 30);
  c.thickness = clamp_u32(c.thickness, 1, 12);
  // The gap may be 0, so only an upper bound applies.
  c.gap = std::min<std::uint32_t>(c.gap, 8);
  c.dot_size = clamp_u32(c.dot_size, 1, 16);
  // Radii 0, 1 and 2 all become 2, values 3 to 60 stay as they are, and anything larger becomes
  // 60.
  c.circle_radius = c.circle_radius < 3 ? 2 : std::min<std::uint32_t>(c.circle_radius, 60);
  c.outline_thickness = clamp_u32(c.outline_thickness, 1, 4);
  return c;
}

AppResult<CrosshairConfig> read_crosshair_config(const nlohmann::json& value,
                                                 std::span<const std::string> repeated_keys) {
  // Fields the input does not set keep their defaults, in both the object and the array form.
  CrosshairConfig config = default_crosshair_config();
  if (value.is_object()) {
    // The duplicate check runs before any field is read. Only repeated keys that name a known
    // field are errors; a repeated unknown key is ignored.
    for (const auto& key : repeated_keys)
      if (match_crosshair_config_field(key)) return message_error("duplicate field `" + key + "`");
    for (const auto& [key, member] : value.items()) {
      auto index = match_crosshair_config_field(key);
      if (!index) continue;  // unknown keys are skipped with their values
      if (auto set = set_field(config, *index, member); !set) return std::unexpected(set.error());
    }
    return config;
  }
  if (value.is_array()) {
    // An array shorter than twelve, including an empty one, is allowed. The elements fill the
    // first fields and the rest keep their defaults.
    if (value.size() > kFields.size())
      return message_error("invalid length " + std::to_string(value.size()) + ", expected " + std::string(kRecord) +
                           " with 12 elements");
    for (std::size_t i = 0; i < value.size(); ++i)
      if (auto set = set_field(config, i, value[i]); !set) return std::unexpected(set.error());
    return config;
  }
  // Neither an object nor an array, for example a string or null, is a type error that names the
  // record.
  return invalid_type(value, kRecord);
}

AppResult<CrosshairConfig> read_crosshair_config_text(std::string_view text) {
  RepeatedJsonKeys repeated;
  // Parsing does not throw; malformed text yields a discarded value. The parser callback from
  // `note_repeated_keys` fills `repeated`, and only its `in_root` list is passed on as the
  // repeated keys.
  json value = json::parse(text.begin(), text.end(), note_repeated_keys(repeated), false);
  if (value.is_discarded()) return message_error("invalid JSON for " + std::string(kRecord));
  return read_crosshair_config(value, repeated.in_root);
}

// `ordered_json` keeps insertion order, so the output keys follow `kFields` order.
nlohmann::ordered_json crosshair_config_json(const CrosshairConfig& c) {
  nlohmann::ordered_json j;
  j["shape"] = c.shape;
  j["color"] = c.color;
  j["opacity"] = c.opacity;
  j["size"] = c.size;
  j["thickness"] = c.thickness;
  j["gap"] = c.gap;
  j["dotSize"] = c.dot_size;
  j["circleRadius"] = c.circle_radius;
  j["outline"] = c.outline;
  j["outlineThickness"] = c.outline_thickness;
  j["outlineColor"] = c.outline_color;
  j["shadow"] = c.shadow;
  return j;
}

std::string serialize_crosshair_config(const CrosshairConfig& config) { return crosshair_config_json(config).dump(); }
