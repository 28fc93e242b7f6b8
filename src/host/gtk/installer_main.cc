// The installer Quellarc_<version>_x64-setup: this program with the archive appended. Without
// an archive it is the uninstaller.
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_info.h"
#include "host/gtk/installer_wizard.h"
#include "installer/installer_flow.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  InstallerUi ui;
  ui.wizard = [&argc, &argv](const std::string& default_dir, auto install) {
    return run_installer_wizard(argc, argv, default_dir, install);
  };
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = "/proc/self/exe";
  return installer_main(args, self, InstallEnv::from_environment(std::string(kAppVersion)), ui);
}
