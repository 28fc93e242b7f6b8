// The start-up restore thread: the crosshair comes back first, then the clips, on the one thread;
// a crosshair restore that throws still lets the clips come back.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "app/player_folders.h"
#include "base/mutex.h"
#include "base/thread_name.h"
#include "clips/clips_commands.h"
#include "clips/clips_state.h"
#include "crosshair/crosshair_hotkeys.h"
#include "crosshair/crosshair_restore.h"
#include "crosshair_fixture.h"
#include "db/meta_keys.h"
#include "hotkey/hotkey_service.h"

namespace {

namespace fs = std::filesystem;

// What the restores did, in order, and on which thread.
struct Steps {
  Mutex mutex;
  std::vector<std::string> done GUARDED_BY(mutex);
  void add(std::string step) {
    MutexLock lock(mutex);
    done.push_back(current_thread_name() + ": " + step);
  }
  std::vector<std::string> list() {
    MutexLock lock(mutex);
    return done;
  }
};

class StepPlayerFolders final : public PlayerFolders {
 public:
  explicit StepPlayerFolders(Steps& steps) : steps_(steps) {}
  void open(const fs::path& folder) override { steps_.add("clips in " + folder.string()); }

 private:
  Steps& steps_;
};

TEST(CrosshairRestoreThread, BringsTheClipsBackAfterTheCrosshairEvenWhenItsRestoreThrows) {
  for (const bool crosshair_throws : {false, true}) {
    SCOPED_TRACE(crosshair_throws ? "the crosshair restore throws" : "the crosshair restore succeeds");
    Steps steps;
    CrosshairRig rig;
    auto port = std::make_shared<CrosshairHotkeyPort>();
    port->ensure = [&steps, crosshair_throws] {
      steps.add("crosshair hotkeys");
      if (crosshair_throws) throw std::runtime_error("Hotkey-Dienst kaputt");
    };
    rig.app.states().manage(port);
    rig.app.states().manage<PlayerFolders>(std::make_shared<StepPlayerFolders>(steps));
    ASSERT_TRUE(with_db(*rig.fixture.state, [](Database& db) {
      return meta_set(db, meta_key::kClipsDir, "/srv/Meine Clips") && meta_set(db, meta_key::kClipsSeconds, "60");
    }));
    {
      // The recorder's thread would outlive this test's application.
      auto clips = clips_of(rig.app);
      MutexLock lock(clips->mutex);
      clips->recorder_thread_started = true;
    }

    // Shared, so the detached thread may still be inside set_value when the wait ends.
    auto clips_back = std::make_shared<std::promise<void>>();
    auto back = clips_back->get_future();
    ASSERT_TRUE(start_crosshair_restore_thread("orrelin-crosshair-restore", rig.app, [clips_back](AppHandle& app) {
      restore_clips(app);
      clips_back->set_value();
    }));
    back.wait();
    set_hotkey_press_handler(HotkeyAction::Clip, nullptr);  // it holds this test's application

    EXPECT_EQ(steps.list(), (std::vector<std::string>{"orrelin-crosshair-restore: crosshair hotkeys",
                                                      "orrelin-crosshair-restore: clips in /srv/Meine Clips"}));
    auto clips = clips_of(rig.app);
    MutexLock lock(clips->mutex);
    EXPECT_EQ(clips->settings.seconds, 60u);
  }
}

}  // namespace
