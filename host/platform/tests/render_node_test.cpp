/*
 * Builds fake dri folders in a temporary directory and checks hasRenderNode against each case.
 */
#include "platform/render_node.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

TEST(RenderNode, FoundOnlyByItsRenderNodeName) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    bool folder;
    bool expected;
  };
  const Case cases[] = {
      {"a GPU's card and render node", {"card0", "renderD128", "by-path"}, true, true},
      {"a display-only card, no render node", {"card0", "by-path"}, true, false},
      {"an empty folder", {}, true, false},
      {"no folder at all (a container, Xvfb)", {}, false, false},
  };
  // The run's random seed in the folder name keeps separate runs from sharing one folder.
  const fs::path root = fs::temp_directory_path() / ("tavrin-render-node-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  for (const Case& c : cases) {
    // The folder is cleared before each case, so no earlier case's files leak into the next.
    fs::remove_all(root);
    const fs::path dri = root / "dri";
    if (c.folder) {
      fs::create_directories(dri);
      // Each entry is a plain one-byte file, because only its name matters.
      for (const std::string& entry : c.entries) std::ofstream(dri / entry).put('\n');
    }
    EXPECT_EQ(hasRenderNode(dri), c.expected) << c.name;
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace tavrin
