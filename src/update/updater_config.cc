/*
 * Builds the release UpdaterConfig from build-time macros, the program's version and environment
 * folders, and lets automation replace the endpoints, the key and the certificate file. Endpoints
 * are split on white space, so an empty macro gives no endpoints and therefore an updater whose
 * configured() is false.
 */
#include "update/updater_config.h"

#include <cstdlib>
#include <sstream>

#include "app/app_info.h"

// Set by the build (CMakeLists.txt): blank-separated https URLs, and the Base64 of a minisign
// public-key file.
#ifndef ORRELIN_UPDATE_ENDPOINTS
#define ORRELIN_UPDATE_ENDPOINTS ""
#endif
#ifndef ORRELIN_UPDATE_PUBKEY
#define ORRELIN_UPDATE_PUBKEY ""
#endif

namespace {

std::vector<std::string> split_blanks(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  // Any white space separates, and runs of blanks give no empty entries: " a  b" yields {"a",
  // "b"}.
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  // An empty variable counts as unset, so TMPDIR set to "" falls back to /tmp.
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

}  // namespace

std::vector<std::string> built_in_update_endpoints() { return split_blanks(ORRELIN_UPDATE_ENDPOINTS); }

std::string built_in_update_public_key() { return ORRELIN_UPDATE_PUBKEY; }

UpdaterConfig default_updater_config(std::vector<std::string> args) {
  UpdaterConfig config;
  config.endpoints = built_in_update_endpoints();
  config.public_key = built_in_update_public_key();
  for (auto k : kUpdateTargetKeys) config.target_keys.emplace_back(k);
  config.current_version = std::string(kAppVersion);
  // The temporary folder is always first; a cache folder is appended only when XDG_CACHE_HOME or
  // HOME is set, XDG_CACHE_HOME taking precedence.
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
    auto list = split_blanks(*endpoints);
    // A value of only blanks splits into an empty list and leaves the built-in endpoints in place.
    if (!list.empty()) config.endpoints = std::move(list);
  }
  // The key and the certificate file are taken verbatim here; the key is only parsed when an
  // installer is fetched.
  if (auto key = getenv("ORRELIN_UPDATE_PUBKEY")) config.public_key = *key;
  if (auto ca = getenv("ORRELIN_UPDATE_CA_FILE")) config.ca_file = *ca;
}
