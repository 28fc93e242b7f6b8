#pragma once
// The look of the crosshair: the record, its default, the repair every configuration passes
// before it is used, and its JSON form (stored as compact text under "crosshair_config").
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "base/app_error.h"

struct CrosshairConfig {
  std::string shape = "cross";
  std::string color = "#00FF88";
  double opacity = 1.0;
  std::uint32_t size = 6;
  std::uint32_t thickness = 2;
  std::uint32_t gap = 2;
  std::uint32_t dot_size = 2;
  std::uint32_t circle_radius = 10;
  bool outline = true;
  std::uint32_t outline_thickness = 1;
  std::string outline_color = "#000000";
  bool shadow = false;

  bool operator==(const CrosshairConfig&) const = default;
};

CrosshairConfig default_crosshair_config();

// "#" and six hexadecimal digits, either case.
bool is_hex_color(std::string_view text);

// Brings every field into range; never fails.
CrosshairConfig sanitize_crosshair_config(CrosshairConfig config);

// Reads an object (missing fields take their defaults, unknown keys are skipped, a repeated
// field is an error) or an array of up to twelve values in field order. Types must match
// exactly; values are not repaired. The error text names what was wrong. A parsed object keeps
// one value per key: `repeated_keys` are the keys its text held more than once.
AppResult<CrosshairConfig> read_crosshair_config(const nlohmann::json& value,
                                                 std::span<const std::string> repeated_keys = {});
// The same from a JSON text.
AppResult<CrosshairConfig> read_crosshair_config_text(std::string_view text);

nlohmann::ordered_json crosshair_config_json(const CrosshairConfig& config);
// Compact text, keys in field order, opacity always with a fraction ("1.0").
std::string serialize_crosshair_config(const CrosshairConfig& config);
