#pragma once
// Disconnecting the PlayStation account, optionally erasing every PlayStation record, and the
// texts of the account commands.
#include <expected>
#include <string>

#include "app/app_state.h"
#include "psn/psn_client.h"

inline constexpr const char* kPsnConsentText =
    "Bitte bestätige zuerst die Hinweise zur inoffiziellen Schnittstelle von PlayStation.";
inline constexpr const char* kPsnNotConnectedText = "PlayStation ist nicht verbunden.";
inline constexpr const char* kUnknownPsnPageText = "Unbekannte Seite";

std::expected<PsnStatus, std::string> disconnect_psn_account(AppState& state, PsnClient& client, bool delete_data);

// The address behind `page` ("signin" or "npsso"); none for another value.
std::optional<std::string> psn_page_url(const PsnSettings& settings, std::string_view page);
