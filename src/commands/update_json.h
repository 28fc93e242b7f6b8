#pragma once
// The self-update's JSON: the status the pages read ("update-status" and the replies of the
// update commands) and the download progress ("update-progress"), keys in fixed order.
#include <nlohmann/json.hpp>

#include "update/updater.h"

// {"currentVersion", "available": null | {"version", "notes", "date"}, "checking", "installing",
//  "lastCheckedAt", "lastError", "autoCheck", "configured"}
nlohmann::ordered_json serialize_update_status(const UpdateStatus& status);
// {"downloaded", "total", "done"}
nlohmann::ordered_json serialize_update_progress(const UpdateProgress& progress);
