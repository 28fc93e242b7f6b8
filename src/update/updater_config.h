#pragma once
// What the updater is built from: the manifest endpoints (tried in order), the minisign public
// key (Base64 of its two-line key file), the manifest's target keys for this system, where the
// installer is written and how the program starts itself again. The release endpoints and key
// are build options (CMake ORRELIN_UPDATE_ENDPOINTS and ORRELIN_UPDATE_PUBKEY); a build without
// them has no updates and makes no update request. A run under WebDriver automation may point
// them elsewhere (see `apply_automation_overrides`).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The release endpoints and key built in; empty in a build without them.
std::vector<std::string> built_in_update_endpoints();
std::string built_in_update_public_key();

// The installer first, then the plain program archive key, as release tooling names them.
inline constexpr std::string_view kUpdateTargetKeys[] = {"linux-x86_64-installer", "linux-x86_64"};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string public_key;
  std::vector<std::string> target_keys;
  std::string current_version;         // the running program's version
  std::optional<std::string> ca_file;  // authorities for the update hosts; system's when unset
  std::uint64_t max_installer_bytes = 512ull << 20;
  // Folders tried in order for the private folder that receives the installer.
  std::vector<std::filesystem::path> installer_bases;
  // The program's own start arguments (after its name), handed to the installer and used when the
  // program has to start itself again.
  std::vector<std::string> program_args;
  std::filesystem::path self_exe = "/proc/self/exe";

  // Updates are set up: there is somewhere to ask and a key to check downloads with.
  bool configured() const { return !endpoints.empty() && !public_key.empty(); }
};

// The release configuration for a program started with `args`: the temporary folder
// ($TMPDIR, else /tmp) first, the user's cache folder second.
UpdaterConfig default_updater_config(std::vector<std::string> args);

// Under automation: ORRELIN_UPDATE_ENDPOINTS (blank-separated URLs), ORRELIN_UPDATE_PUBKEY and
// ORRELIN_UPDATE_CA_FILE replace the endpoints, the key and the authorities when set.
void apply_automation_overrides(UpdaterConfig& config,
                                const std::function<std::optional<std::string>(const char*)>& getenv);
