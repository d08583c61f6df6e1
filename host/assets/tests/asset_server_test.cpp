/*
 * Exercises AssetServer over a small in-memory site built with AssetFixture. The tests cover how
 * request URIs map to keys and content types, the fallback chain and its debug notes, and the 500
 * answer when the entry page itself fails. Further tests check the UTF-8 repair of HTML bodies,
 * plus the helpers utf8Lossy, percentDecodeBytes, decompressBrotli and AssetProvider lookup.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/asset_server.h"
#include "text/utf8_text.h"
#include "brotli_fixture.h"

namespace tavrin {
namespace {

using testing::AssetFixture;
using testing::text;

constexpr const char* kOrigin = "tavrin://localhost";
// This is the body that any fallback answers with, so cases can compare against it directly.
const std::string kIndex = "<!DOCTYPE html><html lang=\"zh-CN\"><body><div id=\"app\"></div></body></html>";
// The explicit length of 16 keeps the embedded zero bytes; built from the bare literal, the string
// would stop at the first NUL.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// The keys cover nested index pages, a path with no extension, a space, a multibyte UTF-8 name and
// a replacement-character name. One entry added through addStored skips compression, so its bytes
// are not a stream the provider can decode.
AssetFixture siteFixture() {
  AssetFixture site;
  site.add("/index.html", kIndex)
      .add("/assets/app.js", "import './x.js';")
      .add("/assets/app.css", ":root{--c:red}")
      .add("/logo.png", kPng)
      .add("/icon.svg", "<?xml version=\"1.0\"?><svg/>")
      .add("/about.html", "<!doctype html><title>about</title>")
      .add("/docs/index.html", "<html>docs</html>")
      .add("/a/b", "plain b")
      .add("/a b.js", "space")
      .add("/\xE4\xB8\xAD.js", "cjk")
      .add("/\xEF\xBF\xBD.js", "replacement")
      .addStored("/broken.js", {0x1b, 0xff, 0xff, 0x00, 0x13});
  return site;
}

TEST(AssetServer, RequestToFileAndType) {
  AssetFixture site = siteFixture();
  AssetProvider provider(site.assets());
  AssetServer server(provider, kOrigin);

  struct Case {
    std::string uri;
    std::string body;
    std::string type;
  };
  // Query and fragment are dropped in either order. Backslashes and "%5C" act as slashes. "%2e"
  // and "." segments and doubled slashes collapse, but ".." is not resolved and falls back. "%FF"
  // and the truncated "%E4%B8" both reach the replacement-character key. A malformed "%zz" falls
  // back.
  const std::vector<Case> cases{
      {"tavrin://localhost/", kIndex, "text/html"},
      {"tavrin://localhost", kIndex, "text/html"},
      {"tavrin://localhost/image", kIndex, "text/html"},
      {"tavrin://localhost/image/", kIndex, "text/html"},
      {"tavrin://localhost/index.html", kIndex, "text/html"},
      {"tavrin://localhost/assets/app.js?x#y", "import './x.js';", "text/javascript"},
      {"tavrin://localhost/assets/app.js#y?x", "import './x.js';", "text/javascript"},
      {"tavrin://localhost/assets/app.css", ":root{--c:red}", "text/css"},
      // A missing style sheet answers the entry page, typed from its bytes.
      {"tavrin://localhost/assets/missing.css", kIndex, "text/html"},
      {"tavrin://localhost/logo.png", kPng, "image/png"},
      {"tavrin://localhost/icon.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      {"tavrin://localhost/about", "<!doctype html><title>about</title>", "text/html"},
      {"tavrin://localhost/docs", "<html>docs</html>", "text/html"},
      {"tavrin://localhost/docs/", "<html>docs</html>", "text/html"},
      {"tavrin://localhost/a%20b.js", "space", "text/javascript"},
      {"tavrin://localhost/%E4%B8%AD.js", "cjk", "text/javascript"},
      {"tavrin://localhost/%FF.js", "replacement", "text/javascript"},
      {"tavrin://localhost/%E4%B8.js", "replacement", "text/javascript"},
      {"tavrin://localhost/%zz/assets/app.js", kIndex, "text/html"},
      {"tavrin://localhost/assets\\app.js", "import './x.js';", "text/javascript"},
      {"tavrin://localhost/assets%5Capp.js", "import './x.js';", "text/javascript"},
      {"tavrin://localhost/%2e/assets/app.js", "import './x.js';", "text/javascript"},
      // The type comes from the path asked for: "./a//b" has no known extension.
      {"tavrin://localhost/./a//b", "plain b", "text/html"},
      {"tavrin://localhost/a/../assets/app.js", kIndex, "text/html"},
      // A stream that does not decode counts as missing.
      {"tavrin://localhost/broken.js", kIndex, "text/html"},
      // Outside the origin: the empty path.
      {"http://elsewhere.test/assets/app.js", kIndex, "text/html"},
      {"", kIndex, "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    AssetResponse response = server.respond(c.uri);
    // Every case answers 200, because missing files are answered with the entry page rather than
    // an error.
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(text(response.body), c.body);
    EXPECT_EQ(response.header("Content-Type"), c.type);
    EXPECT_EQ(response.header("Access-Control-Allow-Origin"), kOrigin);
    // Together with the size check below, this expects only Content-Type and
    // Access-Control-Allow-Origin, with no Content-Security-Policy header.
    EXPECT_EQ(response.header("Content-Security-Policy"), "");
    EXPECT_EQ(response.headers.size(), 2u);
  }
}

// For "/" the entry page exists directly, so no note is written. For "/image", three Debug notes
// show the order tried: "image.html", then "image/index.html", then the entry page.
TEST(AssetServer, FallbackNotesNameThePathAndTheNextKey) {
  AssetFixture site = siteFixture();
  AssetProvider provider(site.assets());
  std::vector<std::string> notes;
  AssetServer server(provider, kOrigin, [&](AssetLogLevel level, std::string_view line) {
    EXPECT_EQ(level, AssetLogLevel::Debug);
    notes.emplace_back(line);
  });

  (void)server.respond("tavrin://localhost/");
  EXPECT_TRUE(notes.empty());
  (void)server.respond("tavrin://localhost/image");
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_NE(notes[0].find("image.html"), std::string::npos);
  EXPECT_NE(notes[1].find("image/index.html"), std::string::npos);
  EXPECT_NE(notes[2].find("trying index.html"), std::string::npos);
}

// When the entry page does not decode, both a direct request and a fallback answer 500 in plain
// text, naming the path asked for without its leading slash. Each request logs one Error.
TEST(AssetServer, BrokenEntryPageAnswers500) {
  AssetFixture site;
  site.addStored("/index.html", {0x0b, 0x01, 0x80});
  site.add("/assets/app.js", "x");
  AssetProvider provider(site.assets());
  std::vector<std::string> errors;
  AssetServer server(provider, kOrigin, [&](AssetLogLevel level, std::string_view line) {
    if (level == AssetLogLevel::Error) errors.emplace_back(line);
  });

  struct Case {
    std::string uri;
    std::string body;
  };
  for (const Case& c : std::vector<Case>{{"tavrin://localhost/", "asset not found: index.html"},
                                         {"tavrin://localhost/image", "asset not found: image"}}) {
    SCOPED_TRACE(c.uri);
    AssetResponse response = server.respond(c.uri);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(text(response.body), c.body);
    EXPECT_EQ(response.header("Content-Type"), "text/plain");
    EXPECT_EQ(response.header("Access-Control-Allow-Origin"), kOrigin);
  }
  EXPECT_EQ(errors.size(), 2u);
  // Other files are still served.
  EXPECT_EQ(server.respond("tavrin://localhost/assets/app.js").status, 200);
}

// The stray 0xFF in the HTML becomes U+FFFD while valid multibyte text is kept. "/raw.bin" sniffs
// as PNG, so its invalid byte passes through.
TEST(AssetServer, HtmlBodiesAreMadeValidUtf8) {
  AssetFixture site;
  site.add("/index.html", "<!doctype html>\xff<p>\xE4\xB8\xAD</p>");
  site.add("/raw.bin", "\x89PNG\r\n\x1a\n\xff");
  AssetProvider provider(site.assets());
  AssetServer server(provider, kOrigin);

  EXPECT_EQ(text(server.respond("tavrin://localhost/").body), "<!doctype html>\xEF\xBF\xBD<p>\xE4\xB8\xAD</p>");
  // Non-HTML bodies go out untouched.
  EXPECT_EQ(text(server.respond("tavrin://localhost/raw.bin").body), "\x89PNG\r\n\x1a\n\xff");
}

TEST(Utf8Lossy, ReplacesEachInvalidSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  };
  // Each maximal invalid subpart becomes one replacement. A truncated three-byte sequence gives
  // one. C0 is never a valid lead byte, so "\xC0\xAF" gives two. A0 cannot follow ED, so the
  // surrogate gives three. 90 cannot follow F4, so the last case gives four.
  const std::vector<Case> cases{
      {"plain", "plain"},
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"a\x80" "b", "a" + r + "b"},
      {"\xE4\xB8", r},                  // truncated at the end
      {"\xE4\xB8" "a", r + "a"},          // truncated in the middle
      {"\xC0\xAF", r + r},              // overlong
      {"\xED\xA0\x80", r + r + r},      // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xFF", r},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8Lossy(c.in), c.out) << c.in;
}

TEST(PercentDecode, KeepsMalformedEscapes) {
  // "%2F" and "%2f" both decode to '/', so an escaped slash cannot be told apart from a real one
  // after decoding.
  EXPECT_EQ(percentDecodeBytes("a%20b%2F%2f"), "a b//");
  EXPECT_EQ(percentDecodeBytes("%"), "%");
  EXPECT_EQ(percentDecodeBytes("%4"), "%4");
  // A malformed escape is copied literally and decoding resumes right after it, so "%41" still
  // becomes "A".
  EXPECT_EQ(percentDecodeBytes("%g0%41"), "%g0A");
}

TEST(AssetProvider, DecodesWholeStreamsOnly) {
  std::string big;
  for (int i = 0; big.size() < 300000; ++i) big += std::to_string(i * 7919 % 100003) + ",";
  std::vector<std::uint8_t> stream = testing::brotli(big);
  // A stream over 3 × 4096 bytes forces decoding to feed its input in several pieces.
  ASSERT_GT(stream.size(), 3 * 4096u);  // spans several input buffers

  auto whole = decompressBrotli(stream, stream.size());
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(text(*whole), big);

  std::vector<std::uint8_t> truncated(stream.begin(), stream.end() - 1);
  std::vector<std::uint8_t> trailing = stream;
  trailing.push_back(0);
  // Both a stream one byte short and one with a trailing zero are rejected, so only an exact,
  // complete stream decodes.
  EXPECT_FALSE(decompressBrotli(truncated, truncated.size()).has_value());
  EXPECT_FALSE(decompressBrotli(trailing, trailing.size()).has_value());
  EXPECT_FALSE(decompressBrotli({}, 0).has_value());
}

TEST(AssetProvider, LooksUpByExactKey) {
  AssetFixture site = siteFixture();
  AssetProvider provider(site.assets());
  EXPECT_TRUE(provider.getAsset("/index.html").has_value());
  // Lookup is exact: a missing leading slash or a different case finds nothing.
  EXPECT_FALSE(provider.getAsset("index.html").has_value());
  EXPECT_FALSE(provider.getAsset("/INDEX.HTML").has_value());
  EXPECT_FALSE(provider.getAsset("/broken.js").has_value());

  auto all = provider.listAssets();
  // listAssets leaves out the one entry that fails to decode, hence the table size minus one.
  EXPECT_EQ(all.size(), site.assets().table.size() - 1);  // the broken stream is left out
  EXPECT_TRUE(provider.cspHashes("/index.html").empty());
}

}  // namespace
}  // namespace tavrin
