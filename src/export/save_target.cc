/*
 * Opens the desktop's save and folder dialogs in the user's special folder and enforces an allowed
 * extension on a save answer. ask_save_path loops: a kept extension is returned at once; otherwise
 * the fallback replaces it, and if that corrected name exists the dialog reopens on it.
 */
#include "export/save_target.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace {

std::optional<std::filesystem::path> existing_folder(const char* dir) {
  std::error_code ec;
  // A null, empty or non-folder path gives none; the error_code form keeps a failed check from
  // throwing.
  if (!dir || !*dir || !std::filesystem::is_directory(dir, ec)) return std::nullopt;
  return std::filesystem::path(dir);
}

// Without the special folder the home folder, never the dialog's default: that is the process's
// working folder, which means nothing to the user.
std::optional<std::filesystem::path> special_folder(GUserDirectory which) {
  if (auto dir = existing_folder(g_get_user_special_dir(which))) return dir;
  return existing_folder(g_get_home_dir());
}

std::string extension_of(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // Takes only the last extension, without its dot: "a.tar.gz" gives "gz", and a name without one
  // gives empty.
  if (!ext.empty()) ext.erase(0, 1);
  return ext;
}

}  // namespace

bool same_extension(const std::string& a, const std::string& b) {
  // Requires equal lengths; each byte is compared after tolower, so "PNG" matches "png".
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

AppResult<std::optional<std::filesystem::path>> ask_save_path(Desktop& desktop, const SaveQuestion& q) {
  std::optional<std::filesystem::path> folder = q.folder;
  std::string name = q.suggested_name;
  for (;;) {
    auto answer = folder ? desktop.pick_save_file_in(*folder, q.title, name, q.filters)
                         : desktop.pick_save_file(q.title, name, q.filters);
    if (!answer || !*answer) return answer;
    std::filesystem::path path = **answer;
    if (q.keeps(extension_of(path))) return path;
    // With fallback "json", both "export.txt" and "export" become "export.json".
    path.replace_extension(q.fallback);
    std::error_code ec;
    // Uses symlink_status, so a link at that name counts as taken even when it points nowhere.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return path;
    // The user confirmed another name than the one that would be replaced: ask about this one.
    folder = path.parent_path();
    name = path.filename().string();
  }
}

AppResult<std::optional<std::filesystem::path>> ask_folder(Desktop& desktop, const std::string& title,
                                                           const std::optional<std::filesystem::path>& folder) {
  return folder ? desktop.pick_folder_in(*folder, title) : desktop.pick_folder(title);
}

std::optional<std::filesystem::path> documents_folder() { return special_folder(G_USER_DIRECTORY_DOCUMENTS); }
std::optional<std::filesystem::path> pictures_folder() { return special_folder(G_USER_DIRECTORY_PICTURES); }
