/*
 * Runs the presence thread through PresenceLoop, which alone owns the IPC client, the last
 * activity sent, the retry time and the cover and figure caches. Each cycle builds the activity.
 * While switched off, the loop disconnects and reports "disabled". While on, it connects once the
 * retry time has come and sends when the activity changed or 30,000 ms passed. Every outcome is
 * reported through set_discord_status, and a failure closes the client and moves the next attempt
 * 15,000 ms out. The helpers after the class read Discord's reply for accepted buttons and the
 * logged confirmation line.
 */
#include "discord/presence_thread.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>

#include "base/log.h"
#include "discord/cover_probe.h"
#include "discord/discord_process.h"

using nlohmann::json;

namespace {

// Uses the fallback when the pointer is missing or the value is not a string, so a numeric name
// gives "?".
std::string pointer_text(const json& value, const char* pointer, std::string fallback) {
  const json* found = find_in_reply(value, pointer);
  return found && found->is_string() ? found->get<std::string>() : fallback;
}

// Produces "label → url" pairs separated by ", ".
std::string button_list(const std::vector<PresenceButton>& buttons) {
  std::string out;
  for (const PresenceButton& b : buttons) {
    if (!out.empty()) out += ", ";
    out += fmt::format("{} → {}", b.label, b.url);
  }
  return out;
}

// The loop state, owned by the thread alone.
class PresenceLoop {
 public:
  PresenceLoop(AppHandle& app, DiscordPresence& presence, AppState& state, const std::string& id,
               const PresenceEnvironment& env)
      : app_(app), presence_(presence), state_(state), id_(id), env_(env) {
    // Both times start at now, so the first connection attempt is due at once and the resend
    // interval counts from construction.
    last_sent_at_ = retry_at_ = now_ms();
  }

  void run() {
    for (;;) {
      // Checked before anything is built, so a stop ends the loop within one wait. A connected
      // client first clears the profile.
      if (presence_.stop || state_.closing) {
        if (client_) disconnect_clearing();
        return;
      }
      // Built while switched off too, so the page keeps a current preview; build_activity skips
      // cover, figures and the application lookup while off.
      const DiscordActivity activity = build_activity();
      if (!presence_.enabled) {
        if (client_) disconnect_clearing();
        // Forgetting the last send makes the first send after a later connection unconditional.
        last_sent_.reset();
        // Switching on again is the user's request to connect: no back-off left over from
        // before, which would report "disabled" for up to 15 s with the switch on.
        retry_at_ = now_ms();
        set_status(discord_state::kDisabled, std::nullopt, activity);
        // Waits up to 60,000 ms with an empty watch; a wake, such as the one sent for the switch,
        // ends it sooner.
        env_.wait(presence_, kPresenceOffCycleMs, {});
        continue;
      }
      if (!client_ && now_ms() >= retry_at_) try_connect(activity);
      if (client_) keep_in_step(activity);
      wait_for_next_cycle();
    }
  }

 private:
  int64_t now_ms() const { return env_.clock->monotonic_ms(); }

  DiscordActivity build_activity() {
    const std::vector<ActiveGame> games = state_.current_tracking_status().active_games;
    const DiscordPresenceConfig config = presence_.config_copy();
    // Only the first running game determines cover and figures.
    const ActiveGame* game = games.empty() ? nullptr : &games.front();
    PresenceContext context;
    if (presence_.enabled) {
      if (game)
        context.image_url =
            lookup_cover_image(state_, images_, PresenceTitleKey{game->platform, static_cast<uint64_t>(game->app_id)},
                               now_ms(), env_.covers);
      if (config.stats) fill_play_figures(state_, stats_, game, now_ms(), env_.clock->now_unix(), context);
      // The application in use is looked up only when no game runs and app tracking is on and not
      // paused.
      if (config.apps && !game && state_.app_tracking && !state_.tracking_paused)
        context.app = find_app_in_use(state_, env_.clock->now_unix());
    }
    return build_presence_activity(games, context, config);
  }

  void set_status(const char* state, std::optional<std::string> message, const DiscordActivity& preview) {
    set_discord_status(presence_, app_, state, std::move(message), preview);
  }

  void disconnect_clearing() {
    clear_discord_activity(*client_);
    close_ipc_client(std::move(*client_));
    client_.reset();
  }

  void try_connect(const DiscordActivity& activity) {
    // No connection is attempted while Discord's process is absent. The next try comes 15,000 ms
    // later unless a socket appears first.
    if (!env_.discord_running()) {
      set_status(discord_state::kNotRunning, kDiscordNotStartedText, activity);
      retry_at_ = now_ms() + kPresenceRetryMs;
      return;
    }
    set_status(discord_state::kConnecting, std::nullopt, activity);
    std::optional<std::string> failure;
    auto client = connect_discord_ipc(id_, env_.ipc);
    if (!client) {
      failure = ipc_error_text(client.error());
    } else if (auto accepted = discord_handshake(*client); !accepted) {
      failure = accepted.error().text;
      close_ipc_client(std::move(*client));
    }
    // Also set on success, but the retry time is only consulted while client_ is empty.
    retry_at_ = now_ms() + kPresenceRetryMs;
    if (failure) {
      log_warn(fmt::format("Discord Rich Presence: connection failed: {}", *failure));
      set_status(discord_state::kError, fmt::format("Verbindung zu Discord fehlgeschlagen: {}", *failure), activity);
      return;
    }
    log_info("Discord Rich Presence: IPC connected (handshake accepted)");
    client_.emplace(std::move(*client));
    // Reset so keep_in_step sends at once on the new connection.
    last_sent_.reset();
  }

  void keep_in_step(const DiscordActivity& activity) {
    const bool same = last_sent_ && activity_equals(*last_sent_, activity);
    // An unchanged activity is resent every 30,000 ms: if it was last sent at 10,000 ms, the same
    // activity goes out again from 40,000 ms on.
    if (same && now_ms() - last_sent_at_ < kPresenceResendMs) return;
    const bool changed = !same;
    if (changed) {
      log_info("Discord Rich Presence: preparing activity");
      log_info(fmt::format("Discord Rich Presence: buttons configured: {}{}", activity.buttons.size(),
                           activity.buttons.empty() ? std::string() : " (" + button_list(activity.buttons) + ")"));
      log_info(fmt::format("Discord Rich Presence: sending activity ({} · {})", activity.details, activity.state));
    }
    auto reply = send_discord_activity(*client_, activity);
    if (!reply) {
      log_warn(fmt::format("Discord Rich Presence: activity update failed: {}", reply.error().text));
      // A failed send ends the connection and schedules a retry after 15,000 ms. The state word
      // shows whether Discord is still running.
      send_close_frame(*client_);
      close_ipc_client(std::move(*client_));
      client_.reset();
      last_sent_.reset();
      retry_at_ = now_ms() + kPresenceRetryMs;
      set_status(env_.discord_running() ? discord_state::kError : discord_state::kNotRunning,
                 fmt::format("Verbindung zu Discord unterbrochen: {}", reply.error().text), activity);
      return;
    }
    // Discord may keep fewer buttons than were sent; the difference is only logged.
    const size_t accepted = accepted_button_count(*reply);
    if (accepted != activity.buttons.size())
      log_warn(fmt::format("Discord Rich Presence: {} Button(s) gesendet, Discord hat {} übernommen",
                           activity.buttons.size(), accepted));
    if (changed)
      log_info(fmt::format("Discord Rich Presence: activity successfully updated – Discord bestätigt {}",
                           presence_confirmation(*reply)));
    last_sent_ = activity;
    last_sent_at_ = now_ms();
    // Reported after every successful send; set_discord_status does nothing when state, message
    // and preview repeat.
    set_status(discord_state::kConnected, std::nullopt, activity);
  }

  void wait_for_next_cycle() {
    int64_t timeout = kPresenceCycleMs;
    // A retry due before the end of the usual wait (after a socket appeared) is not delayed.
    if (!client_ && retry_at_ > now_ms()) timeout = std::min(timeout, retry_at_ - now_ms());
    // Watches the client's socket while connected; otherwise the wait watches for a Discord socket
    // appearing.
    const PresenceWatch watch{client_ ? client_->fd() : -1, !client_};
    switch (env_.wait(presence_, timeout, watch)) {
      case PresenceWake::SocketAppeared:
        // Discord (re)started, also on the path a killed one left: meet it now rather than after
        // the back-off.
        if (!client_) retry_at_ = now_ms() + kSocketSettleMs;
        break;
      case PresenceWake::Input:
        // A PING is answered here; a closed or broken connection is found out by the next send,
        // which is brought forward so the status says so at once.
        if (client_ && !service_pending_input(*client_)) last_sent_at_ = now_ms() - kPresenceResendMs;
        break;
      case PresenceWake::Timeout:
      case PresenceWake::Woken:
        break;
    }
  }

  AppHandle& app_;
  DiscordPresence& presence_;
  AppState& state_;
  const std::string& id_;
  const PresenceEnvironment& env_;

  std::optional<DiscordIpcClient> client_;
  std::optional<DiscordActivity> last_sent_;
  int64_t last_sent_at_ = 0;
  int64_t retry_at_ = 0;
  PresenceImageCache images_;
  PresenceStatsCache stats_;
};

}  // namespace

PresenceEnvironment real_presence_environment(AppState& state, const DiscordPresence& presence) {
  PresenceEnvironment env;
  env.clock = state.platform.clock;
  auto processes = state.platform.processes;
  // The process list is captured by value; without one, Discord counts as not running.
  env.discord_running = [processes] { return processes && is_discord_running(*processes); };
  env.covers.probe = make_cover_probe(&presence.stop);
  env.wait = socket_watching_wait(env.ipc.folders);
  return env;
}

// A full field-by-field comparison, including start time, buttons and image fields.
bool activity_equals(const DiscordActivity& a, const DiscordActivity& b) { return a == b; }

std::vector<std::string> collect_json_strings(const json& values) {
  std::vector<std::string> out;
  // Non-array input gives an empty list, and non-string elements are skipped, so ["A", 3] yields
  // one label.
  if (!values.is_array()) return out;
  for (const json& v : values)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

size_t accepted_button_count(const json& reply) {
  const json* buttons = find_in_reply(reply, "/data/buttons");
  // Counts only string entries; a missing or non-array field counts as 0.
  return buttons && buttons->is_array() ? collect_json_strings(*buttons).size() : 0;
}

std::string presence_confirmation(const json& reply) {
  const std::string name = pointer_text(reply, "/data/name", "?");
  const std::string details = pointer_text(reply, "/data/details", "");
  // Only the presence of large_image is checked, not its value.
  const char* image = find_in_reply(reply, "/data/assets/large_image") ? "Bild ✓" : "kein Bild";
  std::vector<std::string> labels;
  if (const json* buttons = find_in_reply(reply, "/data/buttons"); buttons && buttons->is_array())
    labels = collect_json_strings(*buttons);
  size_t links = 0;
  if (const json* urls = find_in_reply(reply, "/data/metadata/button_urls"); urls && urls->is_array())
    links = urls->size();
  return fmt::format("„{}“: {} · {} · {} Button(s) übernommen [{}] · {} Link(s)", name, details, image, labels.size(),
                     fmt::join(labels, ", "), links);
}

void run_discord_presence(AppHandle& app, DiscordPresence& presence, AppState& state, const std::string& application_id,
                          const PresenceEnvironment& env) {
  PresenceLoop(app, presence, state, application_id, env).run();
}

void discord_thread_entry(AppHandle& app, std::shared_ptr<DiscordPresence> presence, std::shared_ptr<AppState> state,
                          std::string application_id, PresenceEnvironment env) {
  run_discord_presence(app, *presence, *state, application_id, env);
  // Follows the loop, which returns only after clearing the profile, so wait_presence_ended
  // returns as soon as that is done.
  mark_presence_ended(*presence);
}
