/*
 * Tests the mount table helpers. parse_mountinfo turns mountinfo text into entries of device, root
 * within the filesystem and mount point, decoding octal escapes and skipping malformed lines.
 * paths_in_our_view takes a path seen inside a sandbox, finds the sandbox mount that covers it,
 * and carries it over to every host mount of the same device whose root contains it.
 */
#include "platform/mount_table.h"

#include <gtest/gtest.h>

namespace {

TEST(MountTableTest, ParsesMountinfoLines) {
  const std::string text =
      "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
      "89 69 254:0 /home/u/.var/app/com.valvesoftware.Steam /home/u rw,nosuid shared:5 master:1 - ext4 /dev/vda rw\n"
      "90 69 254:1 /My\\040Games /mnt/my\\040games\\134x rw - ext4 /dev/vdb rw\n"
      "broken line\n"
      "91 69 0:30 relative /x rw - tmpfs tmpfs rw\n"
      "92 69 0:31 / /run/user/1000/doc rw - fuse portal rw";  // no final line feed
  // \040 becomes a blank and \134 a backslash; the broken line and the line with a relative root
  // are skipped, and the last line is read without a final line feed.
  EXPECT_EQ(parse_mountinfo(text),
            (std::vector<MountEntry>{{"0:21", "/", "/proc"},
                                     {"254:0", "/home/u/.var/app/com.valvesoftware.Steam", "/home/u"},
                                     {"254:1", "/My Games", "/mnt/my games\\x"},
                                     {"0:31", "/", "/run/user/1000/doc"}}));
  EXPECT_EQ(parse_mountinfo(""), std::vector<MountEntry>{});
}

// Paths seen in a Flatpak sandbox, carried over to the host's view.
TEST(MountTableTest, PathsInOurView) {
  const std::vector<MountEntry> host = {
      {"254:0", "/", "/"},
      {"254:1", "/", "/home"},         // home on its own partition
      {"254:2", "/", "/mnt/games"},    // a second drive
      {"254:2", "/", "/media/games"},  // mounted twice
      {"0:40", "/", "/tmp"},
  };
  const std::vector<MountEntry> sandbox = {
      {"0:50", "/", "/"},  // the sandbox's own root, nowhere on the host
      {"254:0", "/usr", "/usr"},
      {"254:1", "/u", "/home/u"},
      {"254:1", "/u/.var/app/com.valvesoftware.Steam", "/home/u"},  // mounted over the one before
      {"254:2", "/SteamLibrary", "/mnt/games/SteamLibrary"},
      {"254:1", "/u/Games", "/home/u/Games"},  // a folder opened to the sandbox
  };
  struct Case {
    const char* name;
    std::string seen;
    std::vector<std::string> here;
  };
  const Case cases[] = {
      {"private home",
       "/home/u/.local/share/Steam/steamapps/common/G/g",
       {"/home/u/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/G/g"}},
      {"a folder opened to it keeps its place", "/home/u/Games/G/g", {"/home/u/Games/G/g"}},
      {"a second drive mounted twice: the later mount first",
       "/mnt/games/SteamLibrary/common/G/g",
       {"/media/games/SteamLibrary/common/G/g", "/mnt/games/SteamLibrary/common/G/g"}},
      {"the mount point itself", "/home/u", {"/home/u/.var/app/com.valvesoftware.Steam"}},
      {"a system folder", "/usr/bin/steam", {"/usr/bin/steam"}},
      {"the sandbox's own files are nowhere here", "/app/bin/steam", {}},
      {"a name that only starts like a mount point", "/home/u2/x", {}},
  };
  // For example, /home/u/.local/... falls under the later /home/u mount, whose root is
  // /u/.var/app/com.valvesoftware.Steam on 254:1; the host mounts 254:1 root "/" at /home, which
  // gives /home/u/.var/app/com.valvesoftware.Steam/.local/.... Matching stops at whole path
  // components, so /home/u2 has no match.
  for (const Case& c : cases) EXPECT_EQ(paths_in_our_view(sandbox, host, c.seen), c.here) << c.name;
  // With either table empty there is nothing to match, so no paths result.
  EXPECT_EQ(paths_in_our_view({}, host, "/home/u/x"), std::vector<std::string>{});
  EXPECT_EQ(paths_in_our_view(sandbox, {}, "/home/u/x"), std::vector<std::string>{});
}

}  // namespace
