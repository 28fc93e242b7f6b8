#pragma once
// Disconnecting the PlayStation account, optionally erasing every PlayStation record, and the
// texts of the account commands.
#include <expected>
#include <string>

#include "app/app_state.h"
#include "base/app_error.h"
#include "psn/psn_client.h"

inline constexpr const char* kPsnConsentText =
    "Bitte bestätige zuerst die Hinweise zur inoffiziellen Schnittstelle von PlayStation.";
inline constexpr const char* kPsnNotConnectedText = "PlayStation ist nicht verbunden.";
inline constexpr const char* kUnknownPsnPageText = "Unbekannte Seite";

AppResult<PsnStatus> disconnect_psn_account(AppState& state, PsnClient& client, bool delete_data);

// The address behind `page` ("signin" or "npsso"); none for another value.
std::optional<std::string> psn_page_url(const PsnSettings& settings, std::string_view page);
