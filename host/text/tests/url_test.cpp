#include "text/url.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrin {
namespace {

TEST(UrlParse, Table) {
  struct Case {
    std::string text;
    // Empty when the text must be refused; the loop then checks the error message instead of a
    // Url.
    std::optional<Url> url;
  };
  const std::vector<Case> cases{
      {"http://localhost:1420/", Url{"http", "localhost", 1420, "/", ""}},
      {"HTTPS://Example.COM", Url{"https", "example.com", std::nullopt, "/", ""}},
      {"https://a.test/p/q?x=1#frag", Url{"https", "a.test", std::nullopt, "/p/q", "x=1"}},
      {"tavrin://localhost/index.html", Url{"tavrin", "localhost", std::nullopt, "/index.html", ""}},
      // special schemes: "\" ends the host like "/", default ports go
      {"http://evil.example\\@127.0.0.1:9/", Url{"http", "evil.example", std::nullopt, "/@127.0.0.1:9/", ""}},
      {"http:\\\\a.test\\p", Url{"http", "a.test", std::nullopt, "/p", ""}},
      {"https://a.test:443/", Url{"https", "a.test", std::nullopt, "/", ""}},
      {"http://a.test:443/", Url{"http", "a.test", 443, "/", ""}},
      // user info is not the host
      {"http://me:pw@127.0.0.1:9/", Url{"http", "127.0.0.1", 9, "/", ""}},
      {"http://a@b@c.test/", Url{"http", "c.test", std::nullopt, "/", ""}},
      {"tavrin://evil\\@localhost/", Url{"tavrin", "localhost", std::nullopt, "/", ""}},
      {"http://[::1]:8080/", Url{"http", "[::1]", 8080, "/", ""}},
      {"localhost:1420", std::nullopt},
      {"tavrin:localhost", std::nullopt},
      {"http://:80/", std::nullopt},
      {"http://h:99999/", std::nullopt},
      {"http://h:8x/", std::nullopt},
      {"http://a^b/", std::nullopt},
      {"http://a%62/", std::nullopt},
      {"http://a b/", std::nullopt},
      {"http://a\tb/", std::nullopt},
      {"http://[::1/", std::nullopt},
      {"1http://h/", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const Case& c : cases) {
    auto parsed = parseUrl(c.text);
    // Asserting here stops the row before `*c.url` is dereferenced when a parse succeeded but none
    // was expected.
    ASSERT_EQ(parsed.ok(), c.url.has_value()) << c.text;
    if (parsed) EXPECT_EQ(*parsed, *c.url) << c.text;
    else EXPECT_NE(parsed.error().find(c.text), std::string::npos) << c.text << ": " << parsed.error();
  }
}

TEST(Navigation, OnlyTheAppOriginAndItsOwnFrames) {
  struct Case {
    std::string uri;
    bool allowed;
  };
  const std::vector<Case> cases{
      {"tavrin://localhost/", true},
      {"tavrin://localhost/index.html#/image", true},
      {"TAVRIN://LOCALHOST/x", true},
      {"tavrin://user@localhost/", true},
      {"blob:tavrin://localhost/1b2c", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"about:config", false},
      {"tavrin://localhost.evil/", false},
      {"tavrin://localhost:8/", false},
      {"tavrin://evil@other/", false},
      {"http://localhost/", false},
      {"blob:http://evil.test/1", false},
      {"javascript:alert(1)", false},
      {"data:text/html,x", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(mayNavigate(c.uri, "tavrin://localhost"), c.allowed) << c.uri;
  // Any scheme matches when both origins agree, not only the app's.
  EXPECT_TRUE(mayNavigate("http://evil.example/", "http://evil.example"));
  EXPECT_FALSE(mayNavigate("http://evil.example\\@127.0.0.1:9/", "http://127.0.0.1:9"));
}

}  // namespace
}  // namespace tavrin
