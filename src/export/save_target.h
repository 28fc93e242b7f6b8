#pragma once
// Where an export goes: the desktop's save and folder dialogs, opened in the user's Documents or
// Pictures folder, and the extension rule of a save dialog's answer.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "platform/desktop.h"

struct SaveQuestion {
  std::string title;
  std::string suggested_name;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> folder;  // the dialog's default when none
  // Whether an extension ("csv", no dot; empty for none) may stay; otherwise `fallback` replaces it.
  std::function<bool(const std::string& extension)> keeps;
  std::string fallback;
};

// Whether the extensions are equal without regard to ASCII case.
bool same_extension(const std::string& a, const std::string& b);

// The path to write, or none when the user cancelled. When the answer needs another extension and
// a file of the corrected name exists, the dialog asks again with that name, so that its
// overwrite confirmation covers the file that is written.
AppResult<std::optional<std::filesystem::path>> ask_save_path(Desktop& desktop, const SaveQuestion& question);

AppResult<std::optional<std::filesystem::path>> ask_folder(Desktop& desktop, const std::string& title,
                                                           const std::optional<std::filesystem::path>& folder);

// The user's Documents and Pictures folders, or the home folder when the desktop names none.
std::optional<std::filesystem::path> documents_folder();
std::optional<std::filesystem::path> pictures_folder();
