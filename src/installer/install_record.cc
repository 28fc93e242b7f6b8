#include "installer/install_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/text_file.h"
#include "base/text_util.h"

using nlohmann::json;

namespace {

// A record lists a few dozen files.
constexpr std::size_t kRecordMaxBytes = kMiB;

std::optional<std::string> text_member(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// JSON holds UTF-8 only, and a folder may be named in another encoding (a data home or desktop
// folder in Latin-1): such a path is kept as a file URI, its bytes percent-escaped, so that the
// record stays readable and the uninstaller still finds the file. A path that is UTF-8 stays
// plain; a recorded one always starts with "/", so the two cannot be mistaken.
constexpr std::string_view kFileUri = "file://";

AppResult<json> path_json(const std::optional<std::string>& path) {
  if (!path) return json(nullptr);
  if (utf8_is_valid(*path)) return json(*path);
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path->c_str(), nullptr, &error);
  if (!uri) {
    std::string why = error ? error->message : "unbekannter Fehler";
    if (error) g_error_free(error);
    return invalid_error(why);
  }
  json out = std::string(uri);
  g_free(uri);
  return out;
}

std::optional<std::string> path_member(const json& j, const char* key) {
  auto text = text_member(j, key);
  if (!text || !text->starts_with(kFileUri)) return text;
  gchar* name = g_filename_from_uri(text->c_str(), nullptr, nullptr);
  if (!name) return std::nullopt;
  std::string out(name);
  g_free(name);
  return out;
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
  r.install_dir = path_member(j, "installDir");
  r.display_version = text_member(j, "displayVersion");
  if (auto it = j.find("desktopShortcut"); it != j.end() && it->is_boolean()) r.desktop_shortcut = it->get<bool>();
  if (auto it = j.find("files"); it != j.end() && it->is_array())
    for (const auto& f : *it)
      if (f.is_string()) r.files.push_back(f.get<std::string>());
  r.menu_entry = path_member(j, "menuEntry");
  r.desktop_entry = path_member(j, "desktopEntry");
  return r;
}

AppResult<void> write_install_record(const std::filesystem::path& file, const InstallRecord& record) {
  // The version and the file names are UTF-8 (the archive holds no other names); the paths are
  // turned into text above.
  for (const std::string& f : record.files)
    if (!utf8_is_valid(f)) return invalid_error("Dateiname ist kein UTF-8: " + utf8_make_valid(f));
  if (record.display_version && !utf8_is_valid(*record.display_version))
    return invalid_error("Versionsangabe ist kein UTF-8");
  auto install_dir = path_json(record.install_dir);
  auto menu_entry = path_json(record.menu_entry);
  auto desktop_entry = path_json(record.desktop_entry);
  for (const auto* path : {&install_dir, &menu_entry, &desktop_entry})
    if (!*path) return std::unexpected(path->error());
  nlohmann::ordered_json j;
  j["installDir"] = *install_dir;
  j["displayVersion"] = record.display_version ? json(*record.display_version) : json(nullptr);
  j["desktopShortcut"] = record.desktop_shortcut;
  j["files"] = record.files;
  j["menuEntry"] = *menu_entry;
  j["desktopEntry"] = *desktop_entry;
  const std::string text = j.dump(2) + "\n";

  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return io_error(ec.message());
  if (auto w = write_file_atomically(file, text, {.mode = 0644}); !w) return std::unexpected(w.error());
  return {};
}
