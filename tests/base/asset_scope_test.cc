/*
 * Checks AssetScope, which decides whether a path may be served. resolve yields a value only for
 * an existing file that lies directly in a folder given to allow_directory, or at any depth under
 * one given to allow_directory_tree. SetUp builds a fresh temporary tree of files, sibling folders
 * and symlinks for each test. The cases probe parent steps, links leading in and out,
 * prefix-sharing siblings, a missing file, and relative and empty paths. clear drops every grant.
 */
#include "base/asset_scope.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

class Scope : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array
    // rather than a string literal.
    char tmpl[] = "/tmp/orrelin-scope-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    fs::create_directories(root_ / "clips" / "sub");
    fs::create_directories(root_ / "clips-other");
    fs::create_directories(root_ / "secret");
    fs::create_directories(root_ / "tree" / "sub" / "deeper");
    for (auto p : {"clips/a.mp4", "clips/sub/b.jpg", "clips-other/c.mp4", "secret/key.txt", "tree/t.mp4",
                   "tree/sub/deeper/d.mp4"})
      std::ofstream(root_ / p) << "data";
    // One link leads from the allowed folder to a file outside it, one leads from outside to an
    // allowed file, and one leads into a subfolder; resolve judges each by where it points.
    fs::create_symlink(root_ / "secret" / "key.txt", root_ / "clips" / "link.txt");
    fs::create_symlink(root_ / "clips" / "a.mp4", root_ / "secret" / "to-clip.mp4");
    fs::create_symlink(root_ / "clips" / "sub" / "b.jpg", root_ / "clips" / "to-sub.jpg");
    scope_.allow_directory(root_ / "clips");
    scope_.allow_directory_tree(root_ / "tree");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
  AssetScope scope_;
};

TEST_F(Scope, ServesOnlyFilesInsideAllowedFolders) {
  struct Case {
    std::string path;
    bool allowed;
  } cases[] = {
      {(root_ / "clips/a.mp4").string(), true},
      {(root_ / "clips/sub/b.jpg").string(), false},   // one folder down
      {(root_ / "clips/to-sub.jpg").string(), false},  // a link one folder down
      {(root_ / "clips/sub/../a.mp4").string(), true},
      {(root_ / "secret/to-clip.mp4").string(), true},  // the link's target is inside
      {(root_ / "clips/../secret/key.txt").string(), false},
      {(root_ / "clips/link.txt").string(), false},     // a link out of the folder
      {(root_ / "clips-other/c.mp4").string(), false},  // a sibling with the same prefix
      {(root_ / "clips").string(), false},
      {(root_ / "tree/t.mp4").string(), true},
      {(root_ / "tree/sub/deeper/d.mp4").string(), true},  // a whole tree reaches any depth
      {(root_ / "clips/missing.mp4").string(), false},
      {"clips/a.mp4", false},
      {"", false},
  };
  // Streaming the path names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(scope_.resolve(c.path).has_value(), c.allowed) << c.path;
  scope_.clear();
  // After clear no folder is allowed, so even a file that passed above is refused.
  EXPECT_FALSE(scope_.resolve((root_ / "clips/a.mp4").string()));
}

TEST_F(Scope, FolderCreatedLaterIsAllowed) {
  // The folder is granted before it exists. The check happens when resolve is called, so contents
  // created afterwards still count, though only one level deep.
  scope_.allow_directory(root_ / "later");
  fs::create_directories(root_ / "later" / "sub");
  std::ofstream(root_ / "later/x.jpg") << "x";
  std::ofstream(root_ / "later/sub/y.jpg") << "y";
  EXPECT_TRUE(scope_.resolve((root_ / "later/x.jpg").string()));
  EXPECT_FALSE(scope_.resolve((root_ / "later/sub/y.jpg").string()));
}

TEST_F(Scope, AFolderAllowedBothWaysKeepsItsTree) {
  // Granting the same folder again as a single level afterwards does not narrow the earlier tree
  // grant.
  scope_.allow_directory_tree(root_ / "clips");
  scope_.allow_directory(root_ / "clips");
  EXPECT_TRUE(scope_.resolve((root_ / "clips/sub/b.jpg").string()));
  EXPECT_FALSE(scope_.resolve((root_ / "secret/key.txt").string()));
}

}  // namespace
