#pragma once
// The installer program from its command line to its exit code; the wizard and the terminal
// prompt are handed in, so that this part needs no display.
#include <functional>
#include <string>
#include <vector>

#include "installer/install_run.h"

struct InstallerUi {
  // The wizard on a display; nothing when there is no display. Gets the default folder and
  // the install routine, returns the exit code.
  std::function<std::optional<int>(const std::string& default_dir,
                                   std::function<InstallOutcome(const InstallPlan&, InstallEnv&)> install)>
      wizard;
};

// `self` is the running file. Only a file named "uninstall" without an archive uninstalls; any
// other file without a whole archive (a cut-off download) is damaged and touches nothing.
int installer_main(const std::vector<std::string>& args, const std::filesystem::path& self, InstallEnv env,
                   const InstallerUi& ui);
