/*
 * Builds the self-update status and the download progress as ordered JSON. Optional values go
 * through opt_json; "available" is null unless a release is known.
 */
#include "commands/update_json.h"

#include "commands/command_reply.h"

nlohmann::ordered_json serialize_update_status(const UpdateStatus& status) {
  const auto& f = status.fields;
  // Starts as null, so with no known release the key holds null rather than an empty object.
  nlohmann::ordered_json available = nullptr;
  if (f.available) {
    available = nlohmann::ordered_json::object();
    available["version"] = f.available->version;
    available["notes"] = opt_json(f.available->notes);
    available["date"] = opt_json(f.available->date);
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["currentVersion"] = status.current_version;
  out["available"] = std::move(available);
  out["checking"] = f.checking;
  out["installing"] = f.installing;
  out["lastCheckedAt"] = opt_json(f.last_checked_at);
  out["lastError"] = opt_json(f.last_error);
  out["autoCheck"] = status.auto_check;
  out["configured"] = status.configured;
  return out;
}

nlohmann::ordered_json serialize_update_progress(const UpdateProgress& progress) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["downloaded"] = progress.downloaded;
  // The total is optional, so progress with an unknown size sends null here.
  out["total"] = opt_json(progress.total);
  out["done"] = progress.done;
  return out;
}
