// Arms of the PlayStation commands. Connect and disconnect block (network, keyring, database)
// and run on the pool.
#include "app/app_state.h"
#include "commands/args.h"
#include "commands/command_arms.h"
#include "commands/psn_json.h"
#include "commands/settings_commands.h"
#include "platform/desktop.h"
#include "psn/psn_account.h"
#include "psn/psn_signin.h"
#include "psn/psn_status.h"

namespace {

// Returns null when no PsnClient is managed. Arms that can carry on without a client call this
// directly.
std::shared_ptr<PsnClient> psn_client_of(const CommandRequest& req) { return req.app->states().get<PsnClient>(); }

// Turns a missing client into an error that names both the state and the command. Arms that cannot
// work without a client use this.
AppResult<std::shared_ptr<PsnClient>> require_client(const CommandRequest& req) {
  if (auto client = psn_client_of(req)) return client;
  return std::unexpected(AppError::message(state_not_managed_text("psnClient", req.name)));
}

}  // namespace

CommandResult arm_psn_connect(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    std::string npsso;
    bool consent;
  };
  auto args = read_args(req, [](ArgReader& a) { return Args{a.app_state(), a.text("npsso"), a.boolean("consent")}; });
  if (!args) return std::unexpected(args.error());
  // Consent is checked before the client lookup and before the connect call, so a refused consent
  // never reaches the account code.
  if (!args->consent) return message_error(kPsnConsentText);
  auto client = require_client(req);
  if (!client) return std::unexpected(client.error());
  // A failed connect is turned into a message through describe_psn_error instead of being passed
  // on raw.
  auto status = connect_psn_account(*args->state, **client, args->npsso);
  if (!status) return message_error(describe_psn_error(status.error()));
  // Besides going into the reply, the new status is emitted to the app so other listeners see it.
  emit_psn_status(*req.app, *status);
  return answer(serialize_psn_status(*status));
}

CommandResult arm_psn_disconnect(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    bool delete_data;
  };
  auto args = read_args(req, [](ArgReader& a) { return Args{a.app_state(), a.boolean("deleteData")}; });
  if (!args) return std::unexpected(args.error());
  auto client = require_client(req);
  if (!client) return std::unexpected(client.error());
  auto status = disconnect_psn_account(*args->state, **client, args->delete_data);
  // Unlike connect, a disconnect error is passed on unchanged.
  if (!status) return std::unexpected(status.error());
  emit_psn_status(*req.app, *status);
  // This reply also carries the library and session change events, which the connect reply does
  // not.
  return answer(serialize_psn_status(*status), {kLibraryChangedEvent, kSessionsChangedEvent});
}

CommandResult arm_psn_sync(const CommandRequest& req) {
  auto args = read_args(req, [](ArgReader& a) { return a.app_state(); });
  if (!args) return std::unexpected(args.error());
  auto client = psn_client_of(req);
  // A missing client and a client that is not connected both get the same not-connected message.
  if (!client || !client->connected) return message_error(kPsnNotConnectedText);
  // This only raises a flag and ignores its previous value. Nothing here performs the sync, so the
  // reply is null at once and does not wait for a result.
  client->sync_requested.exchange(true);
  return answer(nullptr);
}

CommandResult arm_open_psn_page(const CommandRequest& req) {
  struct Args {
    std::shared_ptr<AppState> state;
    std::string page;
  };
  auto args = read_args(req, [](ArgReader& a) { return Args{a.app_state(), a.text("page")}; });
  if (!args) return std::unexpected(args.error());
  auto client = psn_client_of(req);
  // With a client, its settings are used. Without one, the settings are loaded from the database
  // instead.
  const PsnSettings settings =
      client ? client->settings : with_read_db(*args->state, [](Database& db) { return load_psn_settings(db); });
  const auto url = psn_page_url(settings, args->page);
  // psn_page_url gives no value for a page name it does not know.
  if (!url) return message_error(kUnknownPsnPageText);
  auto desktop = req.app->states().get<Desktop>();
  if (!desktop) return message_error(kNoOpenerText);
  // An error from the opener is passed on unchanged; success answers null.
  if (auto opened = desktop->open_url(*url); !opened) return std::unexpected(opened.error());
  return answer(nullptr);
}
