#include "update/updater_config.h"

#include <cstdlib>
#include <sstream>

#include "app/app_info.h"

namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

}  // namespace

UpdaterConfig default_updater_config(std::vector<std::string> args) {
  UpdaterConfig config;
  for (auto e : kUpdateEndpoints) config.endpoints.emplace_back(e);
  config.public_key = std::string(kUpdatePublicKey);
  for (auto k : kUpdateTargetKeys) config.target_keys.emplace_back(k);
  config.current_version = std::string(kAppVersion);
  config.installer_bases.push_back(env("TMPDIR").value_or("/tmp"));
  if (auto cache = env("XDG_CACHE_HOME"))
    config.installer_bases.push_back(std::filesystem::path(*cache) / "Quellarc");
  else if (auto home = env("HOME"))
    config.installer_bases.push_back(std::filesystem::path(*home) / ".cache" / "Quellarc");
  config.program_args = std::move(args);
  return config;
}

void apply_automation_overrides(UpdaterConfig& config,
                                const std::function<std::optional<std::string>(const char*)>& getenv) {
  if (auto endpoints = getenv("ORRELIN_UPDATE_ENDPOINTS")) {
    std::istringstream in(*endpoints);
    std::vector<std::string> list;
    for (std::string url; in >> url;) list.push_back(url);
    if (!list.empty()) config.endpoints = std::move(list);
  }
  if (auto key = getenv("ORRELIN_UPDATE_PUBKEY")) config.public_key = *key;
  if (auto ca = getenv("ORRELIN_UPDATE_CA_FILE")) config.ca_file = *ca;
}
