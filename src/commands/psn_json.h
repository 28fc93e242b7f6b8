#pragma once
// The PlayStation status record as the pages read it (event "psn-status", the connect and
// disconnect replies, the member "psn" of the platform overview): fourteen members, absent ones
// as null.
#include <nlohmann/json.hpp>

#include "psn/psn_client.h"

// {"connected", "state", "onlineId", "consentAt", "connectedAt", "lastSyncAt", "lastSyncStatus",
//  "message", "retryAt", "presence": null | {"online", "platform", "gameName", "device", "since"},
//  "presenceCheckedAt", "pollIntervalSeconds", "titleCount", "importedSeconds"}
nlohmann::ordered_json serialize_psn_status(const PsnStatus& status);
