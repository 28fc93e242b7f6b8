/*
 * Runs the default startup sequence against a FakeApp and checks the step list it leaves in the
 * Startup status. It does this once with a working setup and once with no data folder that can be
 * resolved.
 */
#include "startup_sequence.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/fake_app.h"

namespace {

TEST(StartupSequence, ReportsTheBuiltStepsAndLeavesReleaseRunning) {
  FakeApp app;
  Startup startup;
  app.main_window->visible = true;
  // The third argument selects in-memory mode. The fourth is the UI ready time, and 950 reappears
  // as "React nach 950 ms bereit".
  auto failure = default_startup_sequence()(app, startup, false, 950);
  ASSERT_EQ(failure, std::nullopt);
  const auto& steps = startup.status.steps;
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(*steps[0].detail, "Startbildschirm aktiv · React nach 950 ms bereit");
  EXPECT_TRUE(steps[1].detail->starts_with("Version 0.1.0 · Fenster sichtbar · "));
  EXPECT_TRUE(steps[2].detail->starts_with("Datenordner /"));
  // After success the release step is left running, so it is the fourth and last entry.
  EXPECT_EQ(steps[3].id, "release");
  EXPECT_EQ(steps[3].status, "running");
}

TEST(StartupSequence, MissingDataFolderFailsConfigUnlessInMemory) {
  // HOME and XDG_DATA_HOME are both unset so that no data folder can be derived. HOME is put back
  // at the end only if it was set before.
  const char* home = ::getenv("HOME");
  std::string saved = home ? home : "";
  ::unsetenv("HOME");
  ::unsetenv("XDG_DATA_HOME");
  FakeApp app;
  Startup startup;
  auto failure = default_startup_sequence()(app, startup, false, std::nullopt);
  EXPECT_EQ(failure, "Datenordner nicht ermittelbar: HOME ist nicht gesetzt");
  EXPECT_EQ(startup.status.steps.back().status, "failed");
  // A missing ready time and a hidden window change the first two details to the tray start texts.
  EXPECT_EQ(*startup.status.steps[0].detail, "Ohne Rückmeldung der Oberfläche gestartet");
  EXPECT_TRUE(startup.status.steps[1].detail->find("Start im Infobereich") != std::string::npos);

  Startup memory;
  // In-memory mode succeeds in the same environment, and its data folder detail still ends in
  // "/Orrelin".
  EXPECT_EQ(default_startup_sequence()(app, memory, true, std::nullopt), std::nullopt);
  EXPECT_TRUE(memory.status.steps[2].detail->ends_with("/Orrelin"));
  if (home) ::setenv("HOME", saved.c_str(), 1);
}

}  // namespace
