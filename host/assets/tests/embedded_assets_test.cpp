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

TEST_F(EmbeddedTable, OpencvServedWhole) {
  AssetResponse response = server.respond(std::string(kOrigin) + "/opencv.js");
  Bytes source = readDist("/opencv.js");
  ASSERT_EQ(response.status, 200);
  EXPECT_EQ(response.header("Content-Type"), "text/javascript");
  EXPECT_GT(source.size(), 1000000u);
  EXPECT_EQ(response.body.size(), source.size());
  EXPECT_EQ(std::hash<std::string_view>{}({reinterpret_cast<const char*>(response.body.data()), response.body.size()}),
            std::hash<std::string_view>{}({reinterpret_cast<const char*>(source.data()), source.size()}));
}

TEST_F(EmbeddedTable, LogoTypedFromItsBytes) {
  std::string logo = firstKeyEndingIn(provider, ".png");
  ASSERT_FALSE(logo.empty()) << "the UI build has no PNG logo";
  AssetResponse response = server.respond(std::string(kOrigin) + logo);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("Content-Type"), "image/png");
}

TEST_F(EmbeddedTable, StyleSheetTypedByExtension) {
  std::string css = firstKeyEndingIn(provider, ".css");
  if (css.empty()) GTEST_SKIP() << "the UI build has no style sheet yet";
  AssetResponse response = server.respond(std::string(kOrigin) + css);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("Content-Type"), "text/css");
}

}  // namespace
}  // namespace tavrin
