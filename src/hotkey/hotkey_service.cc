/*
 * Runs every grab, release and press of the global shortcuts on one service thread. Callers queue
 * a HotkeyRequest in Impl and wake the backend, and the thread drains the queue between key waits
 * through RequestRunner, answering through a shared promise. ProcessHotkeys holds the process's
 * one service, started once by ensure_hotkey_service, and the press handlers that dispatch_press
 * runs on fresh threads. Once the backend reports the connection lost, Impl is marked ended and
 * later requests fail at once.
 */
#include "hotkey/hotkey_service.h"

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>

#include "base/log.h"
#include "base/mutex.h"
#include "base/named_thread.h"

namespace {

// Which fields are read depends on kind: hotkey for Crosshair, Probe and Clip, base_id for Clip
// only, and on for Escape only.
struct HotkeyRequest {
  enum class Kind { Crosshair, Probe, Escape, Clip, Beep };
  Kind kind = Kind::Crosshair;
  std::optional<Hotkey> hotkey;
  uint32_t base_id = kClipHotkeyId;
  bool on = false;
  // Filled once; the requester may have stopped waiting, then the answer is dropped.
  std::shared_ptr<std::promise<HotkeyReply>> reply;

  static HotkeyRequest of(Kind kind, std::optional<Hotkey> hotkey = std::nullopt, uint32_t base_id = kClipHotkeyId,
                          bool on = false) {
    HotkeyRequest r;
    r.kind = kind;
    r.hotkey = hotkey;
    r.base_id = base_id;
    r.on = on;
    return r;
  }
};

}  // namespace

// Collects the modifiers the key lacks, then treats each mask from 1 to 2^n−1 as a subset of them.
// Example: Ctrl+key (mods 2) lacks Shift and Alt, so masks 1, 2 and 3 give mods 6, 3 and 7. A key
// with no modifiers gives seven, within the fifteen extra ids a clip base reserves.
std::vector<Hotkey> clip_extra_combinations(Hotkey key) {
  std::vector<uint32_t> extra;
  for (uint32_t m : {kModShift, kModCtrl, kModAlt})
    if ((key.mods & m) == 0) extra.push_back(m);
  std::vector<Hotkey> combos;
  for (uint32_t mask = 1; mask < (1u << extra.size()); ++mask) {
    uint32_t mods = key.mods;
    for (size_t i = 0; i < extra.size(); ++i)
      if (mask & (1u << i)) mods |= extra[i];
    if (key.vk == 0x73 && (mods & kModAlt)) continue;  // Alt+F4 closes windows
    combos.push_back({mods, key.vk});
  }
  return combos;
}

// Extra ids are base*16+n, so shifting by four gives the base back: 49…63 press as 3.
uint32_t hotkey_action_of(uint32_t id) { return id >= 16 && id <= 255 ? id >> 4 : id; }

std::string grab_failure_text(Hotkey key, const GrabFailure& failure) {
  const std::string label = hotkey_label(key);
  switch (failure.kind) {
    case GrabFailure::Kind::Taken:
      return fmt::format("{} ist bereits von einem anderen Programm belegt. Bitte wähle eine andere Kombination.",
                         label);
    case GrabFailure::Kind::NoKey:
      return fmt::format("{} gibt es in der Tastaturbelegung nicht. Bitte wähle eine andere Kombination.", label);
    case GrabFailure::Kind::Failed:
      break;
  }
  return fmt::format("{} konnte nicht registriert werden (Fehler {} vom X-Server).", label, failure.code);
}

// Shared by callers and the service thread through shared_ptr; queue, ended and backend are
// touched only under mutex.
struct HotkeyService::Impl {
  Mutex mutex;
  std::deque<HotkeyRequest> queue GUARDED_BY(mutex);
  bool ended GUARDED_BY(mutex) = false;
  // Set by the service thread once its backend exists; used only to wake it.
  HotkeyBackend* backend GUARDED_BY(mutex) = nullptr;
  std::chrono::milliseconds reply_wait{kHotkeyReplyWait};

  // Refuses until the thread has published its backend and after it has ended; waking under the
  // lock keeps the pointer from being cleared in between.
  bool send(HotkeyRequest request) {
    MutexLock lock(mutex);
    if (ended || !backend) return false;
    queue.push_back(std::move(request));
    backend->wake();
    return true;
  }

  // The promise lives only inside the request, so a request dropped unanswered, as when the queue
  // is cleared at the end, makes the future ready with a future_error, turned into the Silent
  // text. An answer that arrives after reply_wait is set on a promise nobody reads.
  HotkeyReply ask(HotkeyRequest request) {
    auto promise = std::make_shared<std::promise<HotkeyReply>>();
    auto answer = promise->get_future();
    request.reply = std::move(promise);
    if (!send(std::move(request))) return message_error(kHotkeyServiceDown);
    if (answer.wait_for(reply_wait) != std::future_status::ready) return message_error(kHotkeyServiceSilent);
    try {
      return answer.get();
    } catch (const std::future_error&) {  // the service dropped the request unanswered
      return message_error(kHotkeyServiceSilent);
    }
  }

  std::optional<HotkeyRequest> next() {
    MutexLock lock(mutex);
    if (queue.empty()) return std::nullopt;
    HotkeyRequest r = std::move(queue.front());
    queue.pop_front();
    return r;
  }
};

namespace {

// Runs on the service thread only.
class RequestRunner {
 public:
  explicit RequestRunner(HotkeyBackend& backend) : backend_(backend) {}

  // The id's earlier pair is let go before the new one is grabbed.
  HotkeyReply register_hotkey(uint32_t id, Hotkey key) {
    backend_.release(id);
    if (auto failure = backend_.grab(id, key)) return message_error(grab_failure_text(key, *failure));
    return {};
  }

  // Escape and Beep arrive through send without a promise, so nothing is answered for them.
  void run(HotkeyRequest& r) {
    HotkeyReply reply;
    switch (r.kind) {
      case HotkeyRequest::Kind::Crosshair:
        if (r.hotkey)
          reply = register_hotkey(kCrosshairHotkeyId, *r.hotkey);
        else
          backend_.release(kCrosshairHotkeyId);
        break;
      // Grabbed and released at once, so the reply only tells whether the pair could be grabbed
      // right now.
      case HotkeyRequest::Kind::Probe:
        reply = register_hotkey(kProbeHotkeyId, r.hotkey.value_or(Hotkey{}));
        backend_.release(kProbeHotkeyId);
        break;
      case HotkeyRequest::Kind::Escape:
        if (r.on)
          (void)register_hotkey(kEscapeHotkeyId, {0, kEscapeVk});
        else
          backend_.release(kEscapeHotkeyId);
        break;
      case HotkeyRequest::Kind::Clip:
        reply = set_clip(r.base_id, r.hotkey);
        break;
      case HotkeyRequest::Kind::Beep:
        backend_.beep();
        break;
    }
    if (r.reply) r.reply->set_value(std::move(reply));
  }

 private:
  // All fifteen extra ids are released first, whichever were in use. If the base grab fails, its
  // error returns with no extras grabbed; a failed extra is ignored, so the clip still works
  // through its main pair.
  HotkeyReply set_clip(uint32_t base, std::optional<Hotkey> key) {
    for (uint32_t n = 1; n <= 15; ++n) backend_.release(base * 16 + n);
    if (!key) {
      backend_.release(base);
      return {};
    }
    if (auto done = register_hotkey(base, *key); !done) return done;
    uint32_t next = base * 16 + 1;
    for (const Hotkey& combo : clip_extra_combinations(*key)) (void)register_hotkey(next++, combo);
    return {};
  }

  HotkeyBackend& backend_;
};

void run_service_thread(std::shared_ptr<HotkeyService::Impl> impl, std::unique_ptr<HotkeyBackend> backend,
                        const HotkeyService::PressDispatch& dispatch) {
  RequestRunner runner(*backend);
  while (true) {
    // No value means the connection is gone. Presses are dispatched before the queue is drained.
    auto pressed = backend->wait();
    if (!pressed) break;
    for (uint32_t id : *pressed) dispatch(id);
    while (auto request = impl->next()) runner.run(*request);
  }
  log_warn("Hotkeys: Verbindung zum X-Server verloren – globale Tasten sind aus");
  // ended and the null backend make every later send refuse; clearing the queue breaks the
  // promises of requests still waiting.
  MutexLock lock(impl->mutex);
  impl->ended = true;
  impl->backend = nullptr;
  impl->queue.clear();  // their waiters get "antwortet nicht" at once
}

}  // namespace

// Blocks until the thread reports or start_wait passes. The backend is published under the lock
// before started is set, so send works as soon as a service is returned.
std::shared_ptr<HotkeyService> HotkeyService::start(HotkeyBackendFactory factory, PressDispatch dispatch,
                                                    std::chrono::milliseconds start_wait,
                                                    std::chrono::milliseconds reply_wait) {
  auto impl = std::make_shared<Impl>();
  impl->reply_wait = reply_wait;
  auto started = std::make_shared<std::promise<bool>>();
  auto ready = started->get_future();
  auto spawned = spawn_named_thread(
      "orrelin-hotkeys", [impl, factory = std::move(factory), dispatch = std::move(dispatch), started] {
        auto backend = factory ? factory() : message_error("kein Fenstersystem");
        if (!backend || !*backend) {
          log_warn(fmt::format("Hotkeys: Dienst startet nicht – {}",
                               backend ? std::string("kein Fenstersystem") : backend.error().display()));
          started->set_value(false);
          return;
        }
        {
          MutexLock lock(impl->mutex);
          impl->backend = backend->get();
        }
        started->set_value(true);
        run_service_thread(impl, std::move(*backend), dispatch);
      });
  if (!spawned) return nullptr;
  if (ready.wait_for(start_wait) != std::future_status::ready || !ready.get()) {
    // A late start must not leave a half-alive service behind.
    MutexLock lock(impl->mutex);
    // With ended set, a thread that starts late still runs, but every send is refused.
    impl->ended = true;
    return nullptr;
  }
  return std::make_shared<HotkeyService>(impl);
}

HotkeyReply HotkeyService::set_crosshair(std::optional<Hotkey> key) {
  return impl_->ask(HotkeyRequest::of(HotkeyRequest::Kind::Crosshair, key));
}

HotkeyReply HotkeyService::set_clip(std::optional<Hotkey> key, uint32_t base_id) {
  return impl_->ask(HotkeyRequest::of(HotkeyRequest::Kind::Clip, key, base_id));
}

HotkeyReply HotkeyService::probe(Hotkey key) { return impl_->ask(HotkeyRequest::of(HotkeyRequest::Kind::Probe, key)); }

// base_id is not read for Escape; kClipHotkeyId only fills the slot before on.
bool HotkeyService::set_escape(bool on) {
  return impl_->send(HotkeyRequest::of(HotkeyRequest::Kind::Escape, std::nullopt, kClipHotkeyId, on));
}

bool HotkeyService::beep() { return impl_->send(HotkeyRequest::of(HotkeyRequest::Kind::Beep)); }

// --- process-wide ---

namespace {

struct ProcessHotkeys {
  Mutex mutex;
  HotkeyBackendFactory factory GUARDED_BY(mutex);
  bool start_tried GUARDED_BY(mutex) = false;
  std::shared_ptr<HotkeyService> service GUARDED_BY(mutex);
  std::map<uint32_t, std::function<void()>> handlers GUARDED_BY(mutex);
  // Held for the one start, so concurrent first callers wait for it.
  Mutex start_mutex ACQUIRED_BEFORE(mutex);
};

ProcessHotkeys& process_hotkeys() {
  static auto* p = new ProcessHotkeys;  // never destroyed: press threads may outlive main
  return *p;
}

std::shared_ptr<HotkeyService> running_service() {
  auto& p = process_hotkeys();
  MutexLock lock(p.mutex);
  return p.service;
}

// Runs on the service thread. The handler is copied under the lock and run on a new thread outside
// it, so a slow handler never stalls the key loop. A press whose action has no handler is dropped.
void dispatch_press(uint32_t id) {
  const uint32_t action = hotkey_action_of(id);
  std::function<void()> handler;
  {
    auto& p = process_hotkeys();
    MutexLock lock(p.mutex);
    auto it = p.handlers.find(action);
    if (it == p.handlers.end()) return;
    handler = it->second;
  }
  if (auto spawned = spawn_named_thread("orrelin-hotkey-press", std::move(handler)); !spawned)
    log_warn(fmt::format("Hotkeys: Tastendruck nicht ausgeführt – {}", spawned.error().display()));
}

}  // namespace

void set_hotkey_backend_factory(HotkeyBackendFactory factory) {
  auto& p = process_hotkeys();
  MutexLock lock(p.mutex);
  p.factory = std::move(factory);
}

// start_mutex is held through the whole start, up to kHotkeyStartWait, while mutex is held only
// briefly, so presses and requests are not blocked meanwhile. A failed start leaves service null
// for good.
void ensure_hotkey_service() {
  auto& p = process_hotkeys();
  MutexLock start(p.start_mutex);
  HotkeyBackendFactory factory;
  {
    MutexLock lock(p.mutex);
    if (p.start_tried) return;
    p.start_tried = true;
    factory = p.factory;
  }
  auto service = HotkeyService::start(std::move(factory), dispatch_press);
  MutexLock lock(p.mutex);
  p.service = std::move(service);
}

void set_hotkey_press_handler(HotkeyAction action, std::function<void()> handler) {
  auto& p = process_hotkeys();
  MutexLock lock(p.mutex);
  p.handlers[static_cast<uint32_t>(action)] = std::move(handler);
}

HotkeyReply request_crosshair_hotkey(std::optional<Hotkey> key) {
  auto service = running_service();
  return service ? service->set_crosshair(key) : message_error(kHotkeyServiceDown);
}

HotkeyReply request_clips_hotkey(std::optional<Hotkey> key) {
  auto service = running_service();
  return service ? service->set_clip(key) : message_error(kHotkeyServiceDown);
}

HotkeyReply probe_hotkey(Hotkey key) {
  auto service = running_service();
  return service ? service->probe(key) : message_error(kHotkeyServiceDown);
}

bool send_hotkey_escape(bool on) {
  auto service = running_service();
  return service && service->set_escape(on);
}

void hotkey_beep() {
  if (auto service = running_service()) service->beep();
}

// Each answered request may wait up to kHotkeyReplyWait; Escape is sent without waiting.
void release_hotkeys_at_shutdown() {
  auto service = running_service();
  if (!service) return;
  (void)service->set_clip(std::nullopt);
  (void)service->set_crosshair(std::nullopt);
  service->set_escape(false);
}

namespace {

struct ConfiguredHotkeys {
  Mutex mutex;
  std::map<uint32_t, Hotkey> pairs GUARDED_BY(mutex);
};

ConfiguredHotkeys& configured() {
  static auto* c = new ConfiguredHotkeys;
  return *c;
}

}  // namespace

void publish_configured_hotkey(HotkeyAction action, std::optional<Hotkey> key) {
  auto& c = configured();
  MutexLock lock(c.mutex);
  if (key)
    c.pairs[static_cast<uint32_t>(action)] = *key;
  else
    c.pairs.erase(static_cast<uint32_t>(action));
}

std::optional<Hotkey> configured_hotkey(HotkeyAction action) {
  auto& c = configured();
  MutexLock lock(c.mutex);
  auto it = c.pairs.find(static_cast<uint32_t>(action));
  if (it == c.pairs.end()) return std::nullopt;
  return it->second;
}
