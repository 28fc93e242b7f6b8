#pragma once
// Desktop on GIO and GTK: GtkFileChooserNative, g_app_info_launch_default_for_uri, the
// FileManager1 ShowItems call and g_file_trash.
#include "platform/desktop.h"

class GioDesktop final : public Desktop {
 public:
  std::expected<void, std::string> open_url(const std::string& url) override;
  std::expected<void, std::string> open_path(const std::filesystem::path& path) override;
  std::expected<void, std::string> reveal_file(const std::filesystem::path& path) override;
  std::expected<void, std::string> trash_file(const std::filesystem::path& path) override;
  std::expected<std::optional<std::filesystem::path>, std::string> pick_save_file(
      const std::string& title, const std::string& suggested_name, const std::vector<FileFilter>& filters) override;
  std::expected<std::optional<std::filesystem::path>, std::string> pick_folder(const std::string& title) override;
  std::expected<std::optional<std::filesystem::path>, std::string> pick_save_file_in(
      const std::filesystem::path& folder, const std::string& title, const std::string& suggested_name,
      const std::vector<FileFilter>& filters) override;
  std::expected<std::optional<std::filesystem::path>, std::string> pick_folder_in(const std::filesystem::path& folder,
                                                                                  const std::string& title) override;
};
