#pragma once
// The one owner of the program's global shortcuts. One thread, "orrelin-hotkeys", holds its own
// window-system connection; every grab, release and key press passes through it. Other threads
// queue a request, wake it, and wait at most kHotkeyReplyWait for the answer.
//
// Clients and their registration ids:
//   1  crosshair toggle          (request_crosshair_hotkey)
//   2  Escape while the crosshair popup is open (send_hotkey_escape)
//   3  save a clip               (request_clips_hotkey); 49–63 are its extra combinations with
//                                 further modifiers held, and press as 3
//   99 probe, grabbed and released within one request
// Each client installs its press callback with set_hotkey_press_handler; callbacks run on a
// fresh thread per press, so the service loop never waits for them.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/app_error.h"
#include "hotkey/hotkey_backend.h"
#include "hotkey/hotkey_rules.h"

enum class HotkeyAction : uint32_t { Crosshair = 1, Escape = 2, Clip = 3 };

inline constexpr uint32_t kCrosshairHotkeyId = 1;
inline constexpr uint32_t kEscapeHotkeyId = 2;
inline constexpr uint32_t kClipHotkeyId = 3;
inline constexpr uint32_t kProbeHotkeyId = 99;
inline constexpr uint32_t kEscapeVk = 0x1B;
inline constexpr std::chrono::milliseconds kHotkeyReplyWait{3000};
inline constexpr std::chrono::milliseconds kHotkeyStartWait{2000};

inline constexpr const char* kHotkeyServiceDown = "Der Dienst für Hotkeys läuft nicht.";
inline constexpr const char* kHotkeyServiceSilent = "Der Dienst für Hotkeys antwortet nicht.";

using HotkeyReply = AppResult<void>;
using HotkeyBackendFactory = std::function<AppResult<std::unique_ptr<HotkeyBackend>>()>;

// The clip hotkey's further combinations, in grab order: the same key with every non-empty set of
// the modifiers it lacks (Shift, Ctrl, Alt), Alt+F4 left out. So it also fires while a player
// holds Shift to run.
std::vector<Hotkey> clip_extra_combinations(Hotkey key);
// The action a pressed id stands for: id / 16 for the extra ids 16…255, the id itself otherwise.
uint32_t hotkey_action_of(uint32_t id);
// The German refusal for a failed grab of `key`.
std::string grab_failure_text(Hotkey key, const GrabFailure& failure);

class HotkeyService {
 public:
  using PressDispatch = std::function<void(uint32_t action)>;

  // Starts the thread, which builds its backend with `factory`; nothing when that fails or the
  // thread does not report within `start_wait`. `dispatch` is called on the service thread for each
  // press and must not block (the process-wide service starts a thread per press).
  static std::shared_ptr<HotkeyService> start(HotkeyBackendFactory factory, PressDispatch dispatch,
                                              std::chrono::milliseconds start_wait = kHotkeyStartWait,
                                              std::chrono::milliseconds reply_wait = kHotkeyReplyWait);

  HotkeyReply set_crosshair(std::optional<Hotkey> key);
  HotkeyReply set_clip(std::optional<Hotkey> key, uint32_t base_id = kClipHotkeyId);
  HotkeyReply probe(Hotkey key);
  // Not answered; false when the service has ended.
  bool set_escape(bool on);
  bool beep();

  struct Impl;
  explicit HotkeyService(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

 private:
  std::shared_ptr<Impl> impl_;
};

// --- the process-wide service ---

// The window system's backend; installed once by the host before anything asks for the service.
void set_hotkey_backend_factory(HotkeyBackendFactory factory);
// Starts the service on the first call of the process; later calls return at once, whatever the
// first one gave. Unavailable is final.
void ensure_hotkey_service();
// The callback of one client, run on a thread of its own for every press; replaces an earlier one.
void set_hotkey_press_handler(HotkeyAction action, std::function<void()> handler);

// Answered requests; "Der Dienst für Hotkeys läuft nicht." when the service was never started or
// has ended, "… antwortet nicht." after kHotkeyReplyWait without an answer.
HotkeyReply request_crosshair_hotkey(std::optional<Hotkey> key);
HotkeyReply request_clips_hotkey(std::optional<Hotkey> key);
HotkeyReply probe_hotkey(Hotkey key);
bool send_hotkey_escape(bool on);
// The error sound through the service's connection; nothing when it is not running.
void hotkey_beep();
// At exit: releases the clip and crosshair hotkeys and Escape. Does not start the service.
void release_hotkeys_at_shutdown();

// The pair each client has configured (whether or not it is grabbed right now), so one client can
// refuse the other's hotkey. The crosshair publishes its pair when its state is created (the
// default), at restore and on every change, whether or not its overlay is on.
void publish_configured_hotkey(HotkeyAction action, std::optional<Hotkey> key);
std::optional<Hotkey> configured_hotkey(HotkeyAction action);
