#include "installer/installer_args.h"
#include "update/installer_launch.h"

#include <gtest/gtest.h>

TEST(InstallerArgs, ReadsTheSwitchesAsTheSetupAndTheUpdaterPassThem) {
  struct Case {
    std::vector<std::string> argv;
    bool silent, no_desktop, update, restart;
    std::optional<std::string> dir;
    std::vector<std::string> program_args;
  };
  const Case cases[] = {
      {{"/S", "/D=/home/a b/Quellarc"}, true, false, false, false, "/home/a b/Quellarc", {}},
      {{"/S", "/NS", "/D=/x"}, true, true, false, false, "/x", {}},
      // An unquoted shell call splits the folder at its blanks: they are joined again.
      {{"/S", "/D=/home/Meine", "Spiele/Quellarc"}, true, false, false, false, "/home/Meine Spiele/Quellarc", {}},
      // What follows /D= is the folder, even when it looks like a switch.
      {{"/D=/a", "/R"}, false, false, false, false, "/a /R", {}},
      {{"/S", "/UPDATE", "/R", "/ARGS", "--minimized", "/S", "a b"},
       true,
       false,
       true,
       true,
       std::nullopt,
       {"--minimized", "/S", "a b"}},
      {{"/S", "/UPDATE", "/R", "/ARGS"}, true, false, true, true, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    auto args = parse_installer_args(c.argv);
    ASSERT_TRUE(args) << c.argv[0];
    EXPECT_EQ(args->silent, c.silent);
    EXPECT_EQ(args->no_desktop, c.no_desktop);
    EXPECT_EQ(args->update, c.update);
    EXPECT_EQ(args->restart, c.restart);
    EXPECT_EQ(args->dir, c.dir);
    EXPECT_EQ(args->program_args, c.program_args);
    EXPECT_FALSE(args->none);
  }
  EXPECT_TRUE(parse_installer_args({})->none);
}

TEST(InstallerArgs, RefusesUnknownOrMisspeltSwitches) {
  for (const std::vector<std::string>& argv :
       std::vector<std::vector<std::string>>{{"/s"}, {"-S"}, {"/D"}, {"/X"}, {"/S", "extra"}}) {
    auto args = parse_installer_args(argv);
    ASSERT_FALSE(args) << argv.back();
    EXPECT_NE(args.error().text.find("unbekannter Schalter"), std::string::npos);
    EXPECT_EQ(args.error().kind, AppError::Kind::Invalid);
  }
}

// The self-update starts the downloaded installer with its own switches; they must mean a quiet
// update with a restart that hands the program its arguments back unchanged.
TEST(InstallerArgs, UnderstandsTheSelfUpdatesCommandLine) {
  const std::vector<std::string> program_args{"--automation", "zwei Wörter", "/D=/not/a/target"};
  auto args = parse_installer_args(installer_arguments(program_args));
  ASSERT_TRUE(args);
  EXPECT_TRUE(args->silent && args->update && args->restart);
  EXPECT_FALSE(args->dir);
  EXPECT_EQ(args->program_args, program_args);
}
