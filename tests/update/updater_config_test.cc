// Where the updater's endpoints and key come from: the build, or a test server under automation.
#include "update/updater_config.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The default config takes the built-in endpoints and key unchanged and keeps the program
// arguments as given. Every built-in endpoint must use https.
TEST(UpdaterConfig, BuiltInReleaseHostsAreHttps) {
  const auto endpoints = built_in_update_endpoints();
  const UpdaterConfig config = default_updater_config({"--autostart"});
  EXPECT_EQ(config.endpoints, endpoints);
  EXPECT_EQ(config.public_key, built_in_update_public_key());
  // The build sets both or neither.
  EXPECT_EQ(endpoints.empty(), built_in_update_public_key().empty());
  for (const auto& e : endpoints) EXPECT_TRUE(e.starts_with("https://")) << e;
  EXPECT_EQ(config.program_args, std::vector<std::string>{"--autostart"});
}

// Only both variables together, with a non-blank endpoint list, configure updates. The list is
// split on whitespace with the blanks trimmed. Endpoints are taken even without a key, but the
// updater then stays unconfigured.
TEST(UpdaterConfig, AutomationVariablesSetUpUpdatesOnlyTogether) {
  const std::vector<std::string> two = {"https://a/u.json", "https://b/u.json"};
  struct Case {
    std::map<std::string, std::string> env;
    bool configured;
    std::vector<std::string> endpoints;
  };
  const Case cases[] = {
      {{}, false, {}},
      {{{"ORRELIN_UPDATE_ENDPOINTS", " https://a/u.json  https://b/u.json "}}, false, two},
      {{{"ORRELIN_UPDATE_PUBKEY", "key"}}, false, {}},
      {{{"ORRELIN_UPDATE_ENDPOINTS", "https://a/u.json https://b/u.json"}, {"ORRELIN_UPDATE_PUBKEY", "key"}},
       true,
       two},
      {{{"ORRELIN_UPDATE_ENDPOINTS", "   "}, {"ORRELIN_UPDATE_PUBKEY", "key"}}, false, {}},
  };
  for (const auto& c : cases) {
    UpdaterConfig config;  // as a build without release hosts has it
    // The lambda stands in for the environment and returns nullopt for any variable absent from
    // the case.
    apply_automation_overrides(config, [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    EXPECT_EQ(config.configured(), c.configured) << testing::PrintToString(c.env);
    EXPECT_EQ(config.endpoints, c.endpoints) << testing::PrintToString(c.env);
  }
  // The CA file is taken on its own, without either of the other variables.
  UpdaterConfig config;
  apply_automation_overrides(config, [](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "ORRELIN_UPDATE_CA_FILE") return "/tmp/ca.pem";
    return std::nullopt;
  });
  EXPECT_EQ(config.ca_file, "/tmp/ca.pem");
}

}  // namespace
