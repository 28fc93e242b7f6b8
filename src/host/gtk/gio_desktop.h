/*
 * Implements Desktop on GIO and GTK. Every override returns an AppResult, and the four pickers
 * give an empty optional when the user cancels. The pickers block their caller until the dialog
 * answers, so they must be called from a worker, not the UI thread. The variants ending in _in
 * open the chooser in a given folder.
 */
#pragma once
// Desktop on GIO and GTK: GtkFileChooserNative, g_app_info_launch_default_for_uri, the
// FileManager1 ShowItems call and g_file_trash.
#include "platform/desktop.h"

// The host uses this as its Desktop whenever HostOptions supplies none.
class GioDesktop final : public Desktop {
 public:
  AppResult<void> open_url(const std::string& url) override;
  AppResult<void> open_path(const std::filesystem::path& path) override;
  AppResult<void> reveal_file(const std::filesystem::path& path) override;
  AppResult<void> trash_file(const std::filesystem::path& path) override;
  AppResult<std::optional<std::filesystem::path>> pick_save_file(const std::string& title,
                                                                 const std::string& suggested_name,
                                                                 const std::vector<FileFilter>& filters) override;
  AppResult<std::optional<std::filesystem::path>> pick_folder(const std::string& title) override;
  AppResult<std::optional<std::filesystem::path>> pick_save_file_in(const std::filesystem::path& folder,
                                                                    const std::string& title,
                                                                    const std::string& suggested_name,
                                                                    const std::vector<FileFilter>& filters) override;
  AppResult<std::optional<std::filesystem::path>> pick_folder_in(const std::filesystem::path& folder,
                                                                 const std::string& title) override;
};
