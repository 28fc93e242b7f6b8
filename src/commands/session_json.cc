/*
 * Builds the session JSON that every listing shares: one record object, an array of records under
 * a given key, and the timeline page with its continuation cursor. Art references become a
 * platform and id pair or null. Optional fields go through opt_json.
 */
#include "commands/session_json.h"

#include <string>

#include "commands/command_reply.h"

// The art key is written in both branches, so readers can rely on its presence.
void serialize_art_ref(nlohmann::ordered_json& object, const ArtRef& art) {
  if (!art) {
    object["art"] = nullptr;
    return;
  }
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["platform"] = art->platform;
  value["id"] = art->id;
  object["art"] = std::move(value);
}

nlohmann::ordered_json serialize_session_record(const SessionRecord& r) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["id"] = r.id;
  o["appId"] = r.app_id;
  o["gameName"] = r.game_name;
  o["platform"] = r.platform;
  o["startedAt"] = r.started_at;
  o["endedAt"] = opt_json(r.ended_at);
  o["lastSeenAt"] = r.last_seen_at;
  o["durationSeconds"] = r.duration_seconds;
  o["status"] = r.status;
  o["titleId"] = opt_json(r.title_id);
  o["source"] = r.source;
  o["device"] = opt_json(r.device);
  serialize_art_ref(o, r.art);
  o["editedAt"] = opt_json(r.edited_at);
  o["endReason"] = opt_json(r.end_reason);
  return o;
}

void serialize_session_list(nlohmann::ordered_json& object, std::string_view key,
                            const std::vector<SessionRecord>& records) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& r : records) list.push_back(serialize_session_record(r));
  // Assigning replaces any value already under key.
  object[std::string(key)] = std::move(list);
}

nlohmann::ordered_json serialize_timeline_page(const TimelinePage& page) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  serialize_session_list(out, "sessions", page.sessions);
  // Without a next value, the key is still written, as null.
  if (page.next) {
    nlohmann::ordered_json next;
    next["startedAt"] = page.next->started_at;
    next["id"] = page.next->id;
    out["next"] = std::move(next);
  } else {
    out["next"] = nullptr;
  }
  return out;
}
