/*
 * Builds the PlayStation client at start-up. Settings come from the database, and the secret store
 * is read before the database lock is taken. The client counts as connected only when a sign-in
 * text is stored and the account row has a connection time, and its first status is written under
 * that lock. create_real_psn_client fills in the libsecret store, the app's clock and closing
 * flag, then defers to create_psn_client.
 */
#include "psn/psn_startup.h"

#include <cstdlib>

#include "psn/psn_status.h"

std::shared_ptr<PsnClient> create_psn_client(AppState& state, PsnClientOptions options) {
  options.settings = with_db(state, [](Database& db) { return load_psn_settings(db); });
  auto client = std::make_shared<PsnClient>(std::move(options));
  // The keyring is asked before the database lock is taken.
  auto stored = client->secret_store->load();
  const bool signed_in = stored && *stored;
  MutexLock db(state.db_mutex);
  auto account = load_psn_account(state.db);
  // A failed keyring or row read yields disconnected rather than an error.
  const bool connected = signed_in && account && *account && (*account)->connected_at;
  client->connected = connected;
  refresh_psn_status(*client, state.db, connected ? "connected" : "disconnected", std::nullopt);
  return client;
}

std::shared_ptr<PsnClient> create_real_psn_client(AppState& state) {
  PsnClientOptions options;
  options.image_folder = state.image_dir;
  options.secret_store = std::make_unique<CredentialStore>(secret_service_entries(), "Orrelin", "psn-refresh-token");
  // An empty variable is ignored like a missing one.
  if (const char* path = std::getenv("ORRELIN_CA_BUNDLE"); path && *path) options.ca_file = std::filesystem::path(path);
  options.clock = state.platform.clock;
  options.cancel = &state.closing;
  return create_psn_client(state, std::move(options));
}
