#include "commands/dispatcher.h"

#include <fmt/format.h>

#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

#include "base/heap_trim.h"
#include "base/log.h"
#include "base/text_util.h"
#include "commands/args.h"

namespace {

// Runs the arm and answers: events then the reply, or the error; an exception escaping the arm
// (or an event) is answered with its text, so the request never stays unanswered.
void run_arm(CommandArm arm, CommandRequest& req) {
  bool answered = false;
  auto fail = [&](const std::string& text) {
    log_error(fmt::format("Befehl {} abgebrochen: {}", req.name, text));
    if (!answered) {
      answered = true;
      req.reply->fail(text);
    }
  };
  try {
    CommandResult result = arm(req);
    if (!result) {
      answered = true;
      error_to_reply(std::move(result).error(), *req.reply);
      return;
    }
    for (const auto& event : result->events) req.app->emit(event, nullptr);
    answered = true;
    req.reply->ok(std::move(result->reply));
  } catch (const std::exception& e) {
    fail(e.what());
  } catch (...) {
    fail("Unbekannter Fehler bei " + req.name);
  }
  // The reply and its rows are freed now; glibc would keep their pages all day.
  release_free_heap(kHeapTrimThreshold);
}

// The commands that change things, one at a time in arrival order on the blocking pool: a
// drain job runs while jobs are queued, and the next post after it ends starts a new one.
class InOrderLane : public std::enable_shared_from_this<InOrderLane> {
 public:
  void post(AppHandle& app, std::function<void()> job) {
    {
      MutexLock lock(mutex_);
      jobs_.push_back(std::move(job));
      if (draining_) return;
      draining_ = true;
    }
    app.spawn_blocking([self = shared_from_this()] { self->drain(); });
  }

 private:
  void drain() {
    for (;;) {
      std::function<void()> job;
      {
        MutexLock lock(mutex_);
        if (jobs_.empty()) {
          draining_ = false;
          return;
        }
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();  // run_arm catches everything
    }
  }
  Mutex mutex_;
  std::deque<std::function<void()>> jobs_ GUARDED_BY(mutex_);
  bool draining_ GUARDED_BY(mutex_) = false;
};

// One lane per application, kept with its managed states.
std::shared_ptr<InOrderLane> in_order_lane(AppHandle& app) {
  if (auto lane = app.states().get<InOrderLane>()) return lane;
  app.states().manage(std::make_shared<InOrderLane>());
  return app.states().get<InOrderLane>();
}

}  // namespace

bool dispatch_command_in(std::span<const CommandEntry> table, CommandRequest& request) {
  const std::string_view name = request.name;
  for (const auto& entry : table) {
    if (entry.name.size() != name.size()) continue;
    if (std::memcmp(entry.name.data(), name.data(), name.size()) != 0) continue;
    // Once for every command: arguments that are not an object never reach an arm, so a
    // command with only optional arguments cannot mistake them for none.
    if (auto accepted = accept_argument_payload(request); !accepted) {
      CommandRequest taken = std::move(request);
      error_to_reply(std::move(accepted).error(), *taken.reply);
      return true;
    }
    if (entry.runs_on == RunsOn::Window) {
      CommandRequest taken = std::move(request);
      run_arm(entry.arm, taken);
      return true;
    }
    auto shared = std::make_shared<CommandRequest>(std::move(request));
    auto job = [shared, arm = entry.arm] { run_arm(arm, *shared); };
    AppHandle& app = *shared->app;
    if (entry.runs_on == RunsOn::Pool) {
      app.spawn_blocking(std::move(job));
    } else {
      in_order_lane(app)->post(app, std::move(job));
    }
    return true;
  }
  return false;
}

bool dispatch_command(CommandRequest& request) { return dispatch_command_in(command_table(), request); }

std::string command_not_found_text(std::string_view name) { return "Command " + echo_text(name) + " not found"; }
