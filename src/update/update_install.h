#pragma once
// "install_update": downloads the installer of the update the last check found into a private
// folder, with "update-progress" per received piece and a final
// {"downloaded":0,"total":null,"done":true}, and verifies the file's signature. Only then does the
// program shut down in order and start the installer ("/S /UPDATE /R /ARGS …"), then exit with
// code 0. A failure before the shutdown sets "lastError" and answers the user text; a failure
// to start the installer after it is logged and the program starts itself again.
#include <expected>
#include <string>
#include <string_view>

#include "base/app_error.h"
#include "update/updater.h"

inline constexpr std::string_view kNoUpdateText = "Es ist kein Update verfügbar. Bitte erneut nach Updates suchen.";
inline constexpr std::string_view kUpdateBusyText = "Das Update läuft bereits.";

// The installer's file name for a version.
std::string installer_file_name(std::string_view version);

// Logs that the program ends for the installer and runs the orderly shutdown.
void on_update_before_exit(AppHandle& app);

// Ok once the installer runs and the program was asked to exit, else the user text.
AppResult<void> install_update(AppHandle& app, Updater& updater);
