#pragma once
// The presence thread "orrelin-discord": each cycle it reads the running games and the options,
// gathers cover, figures and application in use, builds the activity and, while switched on,
// keeps Discord in step: connect when due, send when the activity changed or 30 s passed,
// report every state through set_discord_status. Between cycles it waits up to 3 s (60 s while
// switched off); a wake, Discord's own frames and a Discord socket appearing or being replaced
// end the wait early.
// It ends at the top of a cycle once `stop` or the closing flag is set, clearing the activity.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "app/app_state.h"
#include "base/clock.h"
#include "discord/ipc_client.h"
#include "discord/presence_inputs.h"
#include "discord/presence_state.h"
#include "discord/presence_wait.h"

inline constexpr const char* kDiscordThreadName = "orrelin-discord";
inline constexpr int64_t kPresenceCycleMs = 3'000;
inline constexpr int64_t kPresenceOffCycleMs = 60'000;
inline constexpr int64_t kPresenceRetryMs = 15'000;
inline constexpr int64_t kPresenceResendMs = 30'000;
// After a socket appeared, the moment its owner needs to start listening.
inline constexpr int64_t kSocketSettleMs = 200;

inline constexpr const char* kDiscordNotStartedText =
    "Discord ist nicht gestartet. Quellarc verbindet sich automatisch, sobald Discord läuft.";

// What the thread needs from outside its own logic; tests put fakes here.
struct PresenceEnvironment {
  const Clock* clock = &SystemClock::instance();
  std::function<bool()> discord_running;
  IpcOptions ipc;
  CoverSources covers;
  PresenceWait wait;
};

// The real one: the state's process list and clock, the socket folders of the environment,
// covers from Steam's image server through HEAD requests that give up when `stop` is set.
PresenceEnvironment real_presence_environment(AppState& state, const DiscordPresence& presence);

bool activity_equals(const DiscordActivity& a, const DiscordActivity& b);
std::vector<std::string> collect_json_strings(const nlohmann::json& values);
// "„{name}“: {details} · {Bild ✓|kein Bild} · {n} Button(s) übernommen [{labels}] · {m} Link(s)".
std::string presence_confirmation(const nlohmann::json& reply);
size_t accepted_button_count(const nlohmann::json& reply);

void run_discord_presence(AppHandle& app, DiscordPresence& presence, AppState& state, const std::string& application_id,
                          const PresenceEnvironment& env);
// The thread body: runs the loop and then marks the presence as ended.
void discord_thread_entry(AppHandle& app, std::shared_ptr<DiscordPresence> presence, std::shared_ptr<AppState> state,
                          std::string application_id, PresenceEnvironment env);
