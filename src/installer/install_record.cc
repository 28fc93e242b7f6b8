#include "installer/install_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/text_file.h"

using nlohmann::json;

namespace {

// A record lists a few dozen files.
constexpr std::size_t kRecordMaxBytes = kMiB;

std::optional<std::string> text_member(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::filesystem::path install_record_path(const std::filesystem::path& config_home) {
  return config_home / "Quellarc" / "install.json";
}

AppResult<std::optional<InstallRecord>> read_install_record(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
  auto text = read_text_file(file, kRecordMaxBytes);
  if (!text) return std::unexpected(text.error());
  json j = json::parse(*text, nullptr, false);
  if (!j.is_object()) return corrupt_error("kein JSON-Objekt");
  InstallRecord r;
  r.install_dir = text_member(j, "installDir");
  r.display_version = text_member(j, "displayVersion");
  if (auto it = j.find("desktopShortcut"); it != j.end() && it->is_boolean()) r.desktop_shortcut = it->get<bool>();
  if (auto it = j.find("files"); it != j.end() && it->is_array())
    for (const auto& f : *it)
      if (f.is_string()) r.files.push_back(f.get<std::string>());
  r.menu_entry = text_member(j, "menuEntry");
  r.desktop_entry = text_member(j, "desktopEntry");
  return r;
}

AppResult<void> write_install_record(const std::filesystem::path& file, const InstallRecord& record) {
  nlohmann::ordered_json j;
  j["installDir"] = record.install_dir ? json(*record.install_dir) : json(nullptr);
  j["displayVersion"] = record.display_version ? json(*record.display_version) : json(nullptr);
  j["desktopShortcut"] = record.desktop_shortcut;
  j["files"] = record.files;
  j["menuEntry"] = record.menu_entry ? json(*record.menu_entry) : json(nullptr);
  j["desktopEntry"] = record.desktop_entry ? json(*record.desktop_entry) : json(nullptr);
  const std::string text = j.dump(2) + "\n";

  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return io_error(ec.message());
  if (auto w = write_file_atomically(file, text, {.mode = 0644}); !w) return std::unexpected(w.error());
  return {};
}
