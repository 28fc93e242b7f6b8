#pragma once
// Creating the PlayStation client at start-up: settings from the database, connected when a
// sign-in is stored and the account row has a connection time; its first status.
#include <memory>

#include "app/app_state.h"
#include "psn/psn_client.h"

// `options.settings` is replaced by the stored settings. The caller holds no lock.
std::shared_ptr<PsnClient> create_psn_client(AppState& state, PsnClientOptions options);

// The real client: the Secret Service, the image cache of `state`, ORRELIN_CA_BUNDLE as
// trusted authorities when it names a file.
std::shared_ptr<PsnClient> create_real_psn_client(AppState& state);
