#pragma once
// Dialogs and the opener of the desktop: open links, folders and files with the user's default
// programs, show a file in the file manager, move a file to the trash, and pick a file or
// folder. Never a shell string. Registered as managed state `Desktop` by the host.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/app_error.h"

// The answer when no desktop opener is registered (no display).
inline constexpr const char* kNoOpenerText = "Kein Programm zum Öffnen verfügbar.";

struct FileFilter {
  std::string name;                   // "PNG-Bild"
  std::vector<std::string> patterns;  // "*.png"
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // A web link (http/https only) in the default browser.
  virtual AppResult<void> open_url(const std::string& url) = 0;
  // A local file or folder with its default program.
  virtual AppResult<void> open_path(const std::filesystem::path& path) = 0;
  // The file manager with the file selected (its folder when the file manager cannot select).
  virtual AppResult<void> reveal_file(const std::filesystem::path& path) = 0;
  virtual AppResult<void> trash_file(const std::filesystem::path& path) = 0;
  // Dialogs block until the user answers: call them from a blocking worker, never the UI thread.
  // Nothing when the user cancelled.
  virtual AppResult<std::optional<std::filesystem::path>> pick_save_file(const std::string& title,
                                                                         const std::string& suggested_name,
                                                                         const std::vector<FileFilter>& filters) = 0;
  virtual AppResult<std::optional<std::filesystem::path>> pick_folder(const std::string& title) = 0;
  // The same, opening in `folder`; a desktop that cannot start there opens its default.
  virtual AppResult<std::optional<std::filesystem::path>> pick_save_file_in(const std::filesystem::path& folder,
                                                                            const std::string& title,
                                                                            const std::string& suggested_name,
                                                                            const std::vector<FileFilter>& filters) {
    (void)folder;
    return pick_save_file(title, suggested_name, filters);
  }
  virtual AppResult<std::optional<std::filesystem::path>> pick_folder_in(const std::filesystem::path& folder,
                                                                         const std::string& title) {
    (void)folder;
    return pick_folder(title);
  }
};
