/*
 * Tests the desktop entry key-file helpers: desktop_exec_argument quotes a program path for Exec,
 * program_of_exec takes it back out of an Exec line, desktop_entry_text writes a [Desktop Entry]
 * group with string escapes, and read_desktop_entry reads only that group back. Reading gives
 * nullopt when the file is missing, is a folder or is not a key file.
 */
#include "platform/desktop_entry_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

TEST(DesktopEntryFile, QuotesExecArguments) {
  struct Case {
    std::string in, exec, always;
  };
  // A plain path stays unquoted unless quoting is forced; % is doubled in both forms, while a
  // blank, $, a backtick, a backslash, ' or ; forces quotes, and $, backticks and backslashes get
  // a backslash in front.
  const Case cases[] = {
      {"/opt/Quellarc/orrelin", "/opt/Quellarc/orrelin", "\"/opt/Quellarc/orrelin\""},
      {"/home/a b/orrelin", "\"/home/a b/orrelin\"", "\"/home/a b/orrelin\""},
      {"/x/100%/orrelin", "/x/100%%/orrelin", "\"/x/100%%/orrelin\""},
      {"/x/$HOME/`id`/orrelin", "\"/x/\\$HOME/\\`id\\`/orrelin\"", "\"/x/\\$HOME/\\`id\\`/orrelin\""},
      {"/x/back\\slash/orrelin", "\"/x/back\\\\slash/orrelin\"", "\"/x/back\\\\slash/orrelin\""},
      {"/x/it's;/orrelin", "\"/x/it's;/orrelin\"", "\"/x/it's;/orrelin\""},
      {"", "\"\"", "\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desktop_exec_argument(c.in), c.exec) << c.in;
    EXPECT_EQ(desktop_exec_argument(c.in, true), c.always) << c.in;
    // Trailing arguments are dropped, so each quoted form reads back to the original path, the
    // empty one included.
    EXPECT_EQ(program_of_exec(c.exec + " --autostart"), c.in) << c.exec;
  }
}

TEST(DesktopEntryFile, StringValuesAreEscapedAndReadBack) {
  const DesktopEntryKeys keys = {
      {"Type", "Application"},
      {"Exec", desktop_exec_argument("/x/back\\slash/orrelin")},
      {"Comment", "a\nb\\c"},
  };
  const std::string text = desktop_entry_text(keys);
  // The string escape comes on top: each backslash of the quoted argument is doubled.
  EXPECT_NE(text.find("Exec=\"/x/back\\\\\\\\slash/orrelin\"\n"), std::string::npos) << text;
  // A newline is written as \n and a backslash as \\.
  EXPECT_NE(text.find("Comment=a\\nb\\\\c\n"), std::string::npos) << text;
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\nExec=")) << text;

  TempDir t;
  write_file(t / "a.desktop", text);
  auto read = read_desktop_entry(t / "a.desktop");
  ASSERT_TRUE(read);
  // Reading undoes only the string escape, so Exec comes back as the quoted argument and not as
  // the bare path.
  EXPECT_EQ(*read, (std::map<std::string, std::string>(keys.begin(), keys.end())));
}

TEST(DesktopEntryFile, ReadsOnlyTheEntryGroupOfAKeyFile) {
  TempDir t;
  struct Case {
    std::string body;
    std::optional<std::map<std::string, std::string>> values;
  };
  // Blanks around the key and after "=" are trimmed but the value's trailing blank is kept; a key
  // with a bad escape is dropped on its own while the rest of the group still reads.
  const Case cases[] = {
      {"# comment\n[Desktop Entry]\n Exec = /a b \nName[de]=X\n[Desktop Action x]\nExec=/other\n",
       std::map<std::string, std::string>{{"Exec", "/a b "}}},  // GLib drops other languages' names
      {"[Desktop Entry]\nExec=\\q\nName=ok\n", std::map<std::string, std::string>{{"Name", "ok"}}},  // bad escape
      {"[Other]\nExec=/x\n", std::map<std::string, std::string>{}},
      {"", std::map<std::string, std::string>{}},
      {"no key file\n", std::nullopt},
  };
  for (const auto& c : cases) {
    write_file(t / "e.desktop", c.body);
    EXPECT_EQ(read_desktop_entry(t / "e.desktop"), c.values) << c.body;
  }
  EXPECT_EQ(read_desktop_entry(t / "missing.desktop"), std::nullopt);
  EXPECT_EQ(read_desktop_entry(t.path()), std::nullopt);  // a folder
}
