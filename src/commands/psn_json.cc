#include "commands/psn_json.h"

#include "commands/command_reply.h"

nlohmann::ordered_json serialize_psn_status(const PsnStatus& s) {
  nlohmann::ordered_json out;
  out["connected"] = s.connected;
  out["state"] = s.state;
  out["onlineId"] = opt_json(s.online_id);
  out["consentAt"] = opt_json(s.consent_at);
  out["connectedAt"] = opt_json(s.connected_at);
  out["lastSyncAt"] = opt_json(s.last_sync_at);
  out["lastSyncStatus"] = opt_json(s.last_sync_status);
  out["message"] = opt_json(s.message);
  out["retryAt"] = opt_json(s.retry_at);
  if (s.presence) {
    nlohmann::ordered_json p;
    p["online"] = s.presence->online;
    p["platform"] = opt_json(s.presence->platform);
    p["gameName"] = opt_json(s.presence->game_name);
    p["device"] = opt_json(s.presence->device);
    p["since"] = opt_json(s.presence->since);
    out["presence"] = std::move(p);
  } else {
    out["presence"] = nullptr;
  }
  out["presenceCheckedAt"] = opt_json(s.presence_checked_at);
  out["pollIntervalSeconds"] = s.poll_interval_seconds;
  out["titleCount"] = s.title_count;
  out["importedSeconds"] = s.imported_seconds;
  return out;
}
