#pragma once
// The pages' JSON of sessions: the record every session listing uses and the timeline page.
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "commands/art_json.h"
#include "commands/timeline.h"
#include "db/session_records.h"

// The fifteen keys in their fixed order, absent values as null.
nlohmann::ordered_json serialize_session_record(const SessionRecord& record);
// Writes `key` of `object` as the array of records ("[]" when empty).
void serialize_session_list(nlohmann::ordered_json& object, std::string_view key,
                            const std::vector<SessionRecord>& records);

// {"sessions": [...], "next": null | {"startedAt", "id"}}.
nlohmann::ordered_json serialize_timeline_page(const TimelinePage& page);
