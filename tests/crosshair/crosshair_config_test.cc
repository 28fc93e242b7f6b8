// Reading, repairing and writing the crosshair look.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "crosshair/crosshair_config.h"

namespace {

using nlohmann::json;

TEST(CrosshairConfig, DefaultIsWrittenExactly) {
  // The key order is fixed and opacity is written as 1.0, so the whole text can be compared.
  EXPECT_EQ(serialize_crosshair_config(default_crosshair_config()),
            R"({"shape":"cross","color":"#00FF88","opacity":1.0,"size":6,"thickness":2,"gap":2,"dotSize":2,)"
            R"("circleRadius":10,"outline":true,"outlineThickness":1,"outlineColor":"#000000","shadow":false})");
}

TEST(CrosshairConfig, RepairTable) {
  // The cases show the repair rules. Opacity rounds to two places half away from zero and is kept
  // within 0.1 to 1.0, while NaN and infinities become 1.0. circleRadius ranges from 2 to 60, gap
  // from 0 to 8, size from 1 to 30, dotSize up to 16, thickness from 1 to 12 and outlineThickness
  // from 1 to 4. A shape must match exactly, and a colour must be '#' plus six hex digits, else
  // that field's default is used.
  struct Case {
    const char* what;
    void (*change)(CrosshairConfig&);
    void (*expect)(const CrosshairConfig&);
  } cases[] = {
      {"opacity 0.125 rounds half away from zero", [](CrosshairConfig& c) { c.opacity = 0.125; },
       [](const CrosshairConfig& c) { EXPECT_DOUBLE_EQ(c.opacity, 0.13); }},
      {"opacity 0.35 stays", [](CrosshairConfig& c) { c.opacity = 0.35; },
       [](const CrosshairConfig& c) { EXPECT_DOUBLE_EQ(c.opacity, 0.35); }},
      {"opacity 0.456", [](CrosshairConfig& c) { c.opacity = 0.456; },
       [](const CrosshairConfig& c) { EXPECT_DOUBLE_EQ(c.opacity, 0.46); }},
      {"opacity 0.004", [](CrosshairConfig& c) { c.opacity = 0.004; },
       [](const CrosshairConfig& c) { EXPECT_DOUBLE_EQ(c.opacity, 0.1); }},
      {"opacity 7", [](CrosshairConfig& c) { c.opacity = 7; },
       [](const CrosshairConfig& c) { EXPECT_DOUBLE_EQ(c.opacity, 1.0); }},
      {"opacity -3", [](CrosshairConfig& c) { c.opacity = -3; },
       [](const CrosshairConfig& c) { EXPECT_DOUBLE_EQ(c.opacity, 0.1); }},
      {"opacity NaN", [](CrosshairConfig& c) { c.opacity = std::nan(""); },
       [](const CrosshairConfig& c) { EXPECT_DOUBLE_EQ(c.opacity, 1.0); }},
      {"opacity -inf", [](CrosshairConfig& c) { c.opacity = -std::numeric_limits<double>::infinity(); },
       [](const CrosshairConfig& c) { EXPECT_DOUBLE_EQ(c.opacity, 1.0); }},
      {"circleRadius 0, 1 and 2 become 2", [](CrosshairConfig& c) { c.circle_radius = 1; },
       [](const CrosshairConfig& c) { EXPECT_EQ(c.circle_radius, 2u); }},
      {"circleRadius 0", [](CrosshairConfig& c) { c.circle_radius = 0; },
       [](const CrosshairConfig& c) { EXPECT_EQ(c.circle_radius, 2u); }},
      {"circleRadius 3 stays", [](CrosshairConfig& c) { c.circle_radius = 3; },
       [](const CrosshairConfig& c) { EXPECT_EQ(c.circle_radius, 3u); }},
      {"circleRadius 61", [](CrosshairConfig& c) { c.circle_radius = 61; },
       [](const CrosshairConfig& c) { EXPECT_EQ(c.circle_radius, 60u); }},
      {"gap 0 stays", [](CrosshairConfig& c) { c.gap = 0; }, [](const CrosshairConfig& c) { EXPECT_EQ(c.gap, 0u); }},
      {"gap 20", [](CrosshairConfig& c) { c.gap = 20; }, [](const CrosshairConfig& c) { EXPECT_EQ(c.gap, 8u); }},
      {"size 0 and 100",
       [](CrosshairConfig& c) {
         // size 0 rises to 1 and dot_size 100 falls to 16, the ends of their ranges.
         c.size = 0;
         c.dot_size = 100;
       },
       [](const CrosshairConfig& c) {
         EXPECT_EQ(c.size, 1u);
         EXPECT_EQ(c.dot_size, 16u);
       }},
      {"thickness 0 and 13",
       [](CrosshairConfig& c) {
         // thickness is capped at 12, and outline_thickness 0 is raised to 1.
         c.thickness = 13;
         c.outline_thickness = 0;
       },
       [](const CrosshairConfig& c) {
         EXPECT_EQ(c.thickness, 12u);
         EXPECT_EQ(c.outline_thickness, 1u);
       }},
      {"outlineThickness 9", [](CrosshairConfig& c) { c.outline_thickness = 9; },
       [](const CrosshairConfig& c) { EXPECT_EQ(c.outline_thickness, 4u); }},
      {"shape Cross is not a shape", [](CrosshairConfig& c) { c.shape = "Cross"; },
       [](const CrosshairConfig& c) { EXPECT_EQ(c.shape, "cross"); }},
      {"shape t is", [](CrosshairConfig& c) { c.shape = "t"; },
       [](const CrosshairConfig& c) { EXPECT_EQ(c.shape, "t"); }},
      {"shape circleDot is", [](CrosshairConfig& c) { c.shape = "circleDot"; },
       [](const CrosshairConfig& c) { EXPECT_EQ(c.shape, "circleDot"); }},
      {"colour upper-cased",
       [](CrosshairConfig& c) {
         // Valid hex colours are only upper-cased.
         c.color = "#abcdef";
         c.outline_color = "#0a0b0c";
       },
       [](const CrosshairConfig& c) {
         EXPECT_EQ(c.color, "#ABCDEF");
         EXPECT_EQ(c.outline_color, "#0A0B0C");
       }},
      {"#abc", [](CrosshairConfig& c) { c.color = "#abc"; },
       [](const CrosshairConfig& c) { EXPECT_EQ(c.color, "#00FF88"); }},
      {"abcdef0", [](CrosshairConfig& c) { c.color = "abcdef0"; },
       [](const CrosshairConfig& c) { EXPECT_EQ(c.color, "#00FF88"); }},
      {"#GGGGGG", [](CrosshairConfig& c) { c.color = "#GGGGGG"; },
       [](const CrosshairConfig& c) { EXPECT_EQ(c.color, "#00FF88"); }},
      {"eight-character outline colour", [](CrosshairConfig& c) { c.outline_color = "#1234567"; },
       [](const CrosshairConfig& c) { EXPECT_EQ(c.outline_color, "#000000"); }},
      {"outline and shadow untouched",
       [](CrosshairConfig& c) {
         // The two booleans have no range and pass through unchanged.
         c.outline = false;
         c.shadow = true;
       },
       [](const CrosshairConfig& c) {
         EXPECT_FALSE(c.outline);
         EXPECT_TRUE(c.shadow);
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case starts from the default, so only the fields it changes can be repaired.
    CrosshairConfig c = default_crosshair_config();
    k.change(c);
    k.expect(sanitize_crosshair_config(c));
  }
}

TEST(CrosshairConfig, ReaderForms) {
  struct Case {
    // The reader does not repair: size 99 stays 99 and '#ffffff' stays lower-case, unlike in the
    // restore test. Surrounding whitespace is accepted, but text after the value is refused as
    // invalid JSON. 4294967296 is one past the largest u32.
    const char* text;
    // nullptr means the reading must equal the default look.
    const char* expected;  // the written config, or the error text
    bool ok;
  } cases[] = {
      {"{}", nullptr, true},
      {"[]", nullptr, true},
      {R"({"shape":"dot"})",
       R"({"shape":"dot","color":"#00FF88","opacity":1.0,"size":6,"thickness":2,"gap":2,"dotSize":2,"circleRadius":10,"outline":true,"outlineThickness":1,"outlineColor":"#000000","shadow":false})",
       true},
      {R"({"shape":"dot","extra":{"deep":[1,2,{"x":null}]}})",
       R"({"shape":"dot","color":"#00FF88","opacity":1.0,"size":6,"thickness":2,"gap":2,"dotSize":2,"circleRadius":10,"outline":true,"outlineThickness":1,"outlineColor":"#000000","shadow":false})",
       true},
      {R"(["t","#ffffff",0.5,3])",
       R"({"shape":"t","color":"#ffffff","opacity":0.5,"size":3,"thickness":2,"gap":2,"dotSize":2,"circleRadius":10,"outline":true,"outlineThickness":1,"outlineColor":"#000000","shadow":false})",
       true},
      {" \t\r\n{\"opacity\":1} \n",
       R"({"shape":"cross","color":"#00FF88","opacity":1.0,"size":6,"thickness":2,"gap":2,"dotSize":2,"circleRadius":10,"outline":true,"outlineThickness":1,"outlineColor":"#000000","shadow":false})",
       true},
      {R"({"size":99})",
       R"({"shape":"cross","color":"#00FF88","opacity":1.0,"size":99,"thickness":2,"gap":2,"dotSize":2,"circleRadius":10,"outline":true,"outlineThickness":1,"outlineColor":"#000000","shadow":false})",
       true},
      {R"({"shape":"dot","shape":"t"})", "duplicate field `shape`", false},
      {R"({"size":3,"extra":1,"size":3})", "duplicate field `size`", false},
      // repeated keys that name no field, and repeats inside a skipped value, are skipped
      {R"({"extra":1,"extra":2,"other":{"shape":1,"shape":2}})", nullptr, true},
      {R"({"size":6.5})", "invalid type: floating point `6.5`, expected u32", false},
      {R"({"size":-1})", "invalid value: integer `-1`, expected u32", false},
      {R"({"size":4294967296})", "invalid value: integer `4294967296`, expected u32", false},
      {R"({"size":null})", "invalid type: null, expected u32", false},
      {R"({"shape":null})", "invalid type: null, expected a string", false},
      {R"({"outline":1})", "invalid type: integer `1`, expected a boolean", false},
      {R"({"opacity":"1"})", "invalid type: string \"1\", expected f64", false},
      {R"([1,2,3,4,5,6,7,8,9,10,11,12,13])", "invalid length 13, expected struct CrosshairConfig with 12 elements",
       false},
      {"null", "invalid type: null, expected struct CrosshairConfig", false},
      {R"("cross")", "invalid type: string \"cross\", expected struct CrosshairConfig", false},
      {"{} x", "invalid JSON for struct CrosshairConfig", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    auto read = read_crosshair_config_text(k.text);
    // On a wrong outcome the message shows either the written config or the error text.
    ASSERT_EQ(read.has_value(), k.ok) << (read ? serialize_crosshair_config(*read) : read.error().text);
    if (!k.ok) {
      EXPECT_EQ(read.error().text, k.expected);
    } else if (k.expected) {
      EXPECT_EQ(serialize_crosshair_config(*read), k.expected);
    } else {
      EXPECT_EQ(*read, default_crosshair_config());
    }
  }
}

TEST(CrosshairConfig, OpacityIsWrittenAsShortestFloatAndNullWhenNotFinite) {
  // Here a config is written without being repaired, so out-of-range values reach the serialiser
  // unchanged.
  CrosshairConfig c;
  c.opacity = 0.13;
  EXPECT_NE(serialize_crosshair_config(c).find(R"("opacity":0.13,)"), std::string::npos);
  c.opacity = std::numeric_limits<double>::infinity();
  // A non-finite opacity is written as null.
  EXPECT_NE(serialize_crosshair_config(c).find(R"("opacity":null,)"), std::string::npos);
  // An integer opacity reads as a float and writes with its fraction.
  auto read = read_crosshair_config(json::parse(R"({"opacity":1})"));
  ASSERT_TRUE(read);
  EXPECT_NE(serialize_crosshair_config(*read).find(R"("opacity":1.0,)"), std::string::npos);
}

TEST(CrosshairConfig, WrittenTextReadsBack) {
  CrosshairConfig c =
      sanitize_crosshair_config({"circleDot", "#12ab34", 0.55, 9, 3, 0, 4, 33, false, 2, "#ffffff", true});
  auto back = read_crosshair_config_text(serialize_crosshair_config(c));
  ASSERT_TRUE(back);
  // Writing and then reading gives back the same config, so the writer and reader agree on every
  // field.
  EXPECT_EQ(*back, c);
}

}  // namespace
