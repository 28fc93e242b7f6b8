#pragma once
// The installer's small GTK wizard: folder, desktop entry, progress, finish with "start now".
// Nothing when there is no display; else the installer's exit code (1 when cancelled).
#include <functional>
#include <optional>
#include <string>

#include "installer/install_run.h"

std::optional<int> run_installer_wizard(int& argc, char**& argv, const std::string& default_dir,
                                        std::function<InstallOutcome(const InstallPlan&, InstallEnv&)> install);
