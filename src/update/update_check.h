#pragma once
// The update check: asks the endpoints for the manifest, offers the update when its version is
// greater than the running one, and records the result in `Updater` with "update-status" at the
// start and the end. Used by the command "check_for_update" and the automatic check.
#include <expected>
#include <string>
#include <string_view>

#include "base/app_error.h"
#include "update/updater.h"

inline constexpr std::string_view kUpdateSignatureText =
    "Das Update ist nicht korrekt signiert und wurde aus Sicherheitsgründen nicht installiert.";
inline constexpr std::string_view kUpdateServerText =
    "Der Update-Server ist gerade nicht erreichbar. Bitte später erneut versuchen.";

// The user text of an updater error: the signature text when it mentions "signature", the
// server text for network words, else "Update fehlgeschlagen: {error}".
std::string friendly_update_error(std::string_view error);

// The status after the check, or the user text of its failure (also stored as "lastError").
// While a check or an installation runs, or when updates are not set up in this build, it
// answers the current status at once and changes nothing. Blocks for the network requests.
AppResult<UpdateStatus> run_update_check(AppHandle& app, Updater& updater);
