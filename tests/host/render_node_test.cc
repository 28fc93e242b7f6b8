#include "host/render_node.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

TEST(RenderNode, OnlyAnAccessibleRenderNodeCounts) {
  TempDir dir;
  const fs::path dri = dir.path() / "dri";
  EXPECT_FALSE(gpu_render_node_available(dri)) << "no folder at all";

  fs::create_directories(dri);
  std::ofstream(dri / "card0").put('x');
  EXPECT_FALSE(gpu_render_node_available(dri)) << "a display node alone is no render node";

  std::ofstream(dri / "renderD128").put('x');
  EXPECT_TRUE(gpu_render_node_available(dri));

  // Root ignores file modes, so the unopenable case can only be tested for a normal user.
  if (::geteuid() != 0) {  // root may open anything
    ::chmod((dri / "renderD128").c_str(), 0);
    EXPECT_FALSE(gpu_render_node_available(dri)) << "a node this user may not open";
  }
}
