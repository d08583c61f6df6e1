// The table linked into the host, checked against the UI build output it was
// made from. File names come from the dist listing, never typed in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "assets/asset_server.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
constexpr const char* kOrigin = "tavrin://localhost";

Bytes readDist(const std::string& key) {
  std::ifstream in(fs::path(TAVRIN_UI_DIST) / key.substr(1), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string firstKeyEndingIn(const AssetProvider& provider, std::string_view suffix) {
  for (const AssetEntry& entry : provider.table()) {
    if (entry.key.ends_with(suffix)) return std::string(entry.key);
  }
  return {};
}

class EmbeddedTable : public ::testing::Test {
 protected:
  AssetProvider provider{embeddedAssets()};
  AssetServer server{provider, kOrigin};
};

TEST_F(EmbeddedTable, HoldsEveryDistFileUnchanged) {
  std::size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(TAVRIN_UI_DIST)) {
    if (!item.is_regular_file()) continue;
    ++files;
    std::string key = "/" + fs::relative(item.path(), TAVRIN_UI_DIST).generic_string();
    SCOPED_TRACE(key);
    auto bytes = provider.getAsset(key);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(*bytes == readDist(key));
  }
  EXPECT_EQ(provider.table().size(), files);
}

TEST_F(EmbeddedTable, EntryPageAndMainModule) {
  AssetResponse page = server.respond(std::string(kOrigin) + "/");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html");
  std::string html(page.body.begin(), page.body.end());

  std::smatch module;
  ASSERT_TRUE(std::regex_search(html, module, std::regex(R"re(<script type="module"[^>]*src="([^"]+)")re")));
  AssetResponse main = server.respond(std::string(kOrigin) + module[1].str() + "?x#y");
  EXPECT_EQ(main.status, 200);
  EXPECT_EQ(main.header("Content-Type"), "text/javascript");
  EXPECT_TRUE(main.body == readDist(module[1].str()));
}

// OpenCV's script and its WebAssembly beside it, each served whole; the
// WebAssembly is typed from its bytes.
TEST_F(EmbeddedTable, OpencvServedWhole) {
  const struct {
    const char* path;
    const char* type;
    std::size_t atLeast;
  } files[] = {{"/opencv.js", "text/javascript", 100000u}, {"/opencv.wasm", "application/wasm", 1000000u}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.path);
    AssetResponse response = server.respond(std::string(kOrigin) + file.path);
    Bytes source = readDist(file.path);
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), file.type);
    EXPECT_GT(source.size(), file.atLeast);
    EXPECT_TRUE(response.body == source);
  }
}

TEST_F(EmbeddedTable, LogoTypedFromItsBytes) {
  std::string logo = firstKeyEndingIn(provider, ".png");
  ASSERT_FALSE(logo.empty()) << "the UI build has no PNG logo";
  AssetResponse response = server.respond(std::string(kOrigin) + logo);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("Content-Type"), "image/png");
}

// The style sheet the entry page links is in the table (not answered by the
// entry-page fallback) and goes out typed by its extension.
TEST_F(EmbeddedTable, LinkedStyleSheetTypedByExtension) {
  AssetResponse page = server.respond(std::string(kOrigin) + "/");
  std::string html(page.body.begin(), page.body.end());
  std::smatch link;
  ASSERT_TRUE(std::regex_search(html, link, std::regex(R"re(<link rel="stylesheet"[^>]*href="([^"]+)")re")));
  AssetResponse response = server.respond(std::string(kOrigin) + link[1].str());
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("Content-Type"), "text/css");
  EXPECT_TRUE(response.body == readDist(link[1].str()));
}

}  // namespace
}  // namespace tavrin
