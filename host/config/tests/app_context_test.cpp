/*
 * Checks the built-in application context and the parsers it relies on: the configuration and
 * package summary built from the embedded assets, and the default window icon's pixels. It also
 * covers how the config directory is derived from the environment, semantic version parsing and
 * glob matching. The environment is injected through an EnvLookup function, so the directory cases
 * never read the real process environment.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "assets/asset_table.h"
#include "config/app_context.h"

namespace tavrin {
namespace {

TEST(AppContext, BuiltInConfiguration) {
  AppContext context = buildAppContext(embeddedAssets()).value();
  const AppConfiguration& config = context.config;
  EXPECT_EQ(config.productName, "tavrindesk");
  EXPECT_EQ(config.version, "0.1.1");
  EXPECT_EQ(config.identifier, kAppIdentifier);
  EXPECT_FALSE(config.security.contentSecurityPolicy.has_value());
  EXPECT_TRUE(config.plugins.empty());
  EXPECT_EQ(config.devServer.devUrl.toString(), "http://localhost:1420/");
  EXPECT_EQ(config.devServer.frontendDist, "../dist");
  EXPECT_EQ(config.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(config.bundle.windows.webviewInstallMode, WebviewInstallMode::DownloadBootstrapper);
  EXPECT_FALSE(config.bundle.windows.fixedRuntimePath.has_value());
  // The version resource carries its own file version, 0.1.0, which differs from the package
  // version 0.1.1 checked below.
  EXPECT_EQ(config.bundle.versionResource.fileVersion, "0.1.0");

  ASSERT_EQ(config.windows.size(), 1u);
  const WindowSettings& main = config.windows[0];
  WindowSettings want;  // every setting not named here keeps its default
  want.label = "main";
  want.url = "index.html";
  want.title = "Tavrin开发者工具";
  want.width = 1280;
  want.height = 720;
  want.decorations = false;
  want.devtools = true;
  // The whole-struct comparison shows no other setting differs from its default; the field checks
  // after it repeat key values so a failure names the field.
  EXPECT_EQ(main, want);
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Tavrin开发者工具");
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.height, 720);
  EXPECT_FALSE(main.decorations);
  EXPECT_FALSE(main.center);
  EXPECT_FALSE(main.x.has_value());
  EXPECT_TRUE(main.resizable);
  EXPECT_TRUE(main.shadow);
  EXPECT_EQ(main.devtools, true);

  // "plugin:app|version" answers the package version, not the resource's 0.1.0.
  EXPECT_EQ(context.packageSummary.version, (SemanticVersion{0, 1, 1, "", ""}));
  EXPECT_EQ(context.packageSummary.version.toString(), "0.1.1");
  EXPECT_EQ(context.packageSummary.name, "tavrindesk");
  EXPECT_EQ(context.packageSummary.unitName, "tavrindesk");

  EXPECT_FALSE(context.appIcon.has_value());
  EXPECT_FALSE(context.pluginScripts.has_value());
  ASSERT_NE(context.assets, nullptr);
  EXPECT_TRUE(context.assets->getAsset("/index.html").has_value());
  // Matches the 15 manifests buildPermissionManifests produces.
  EXPECT_EQ(context.manifests->size(), 15u);
}

TEST(AppContext, DefaultWindowIconIsAConstant16x16Rgba) {
  AppContext context = buildAppContext(embeddedAssets()).value();
  ASSERT_TRUE(context.defaultWindowIcon.has_value());
  const WindowIcon& icon = *context.defaultWindowIcon;
  EXPECT_EQ(icon.width, 16u);
  EXPECT_EQ(icon.height, 16u);
  // 16 × 16 pixels × 4 bytes of RGBA = 1024.
  EXPECT_EQ(icon.rgba.size(), 1024u);
  // Comparing data pointers rather than contents shows the context holds the very pixel buffer of
  // defaultWindowIcon().
  EXPECT_EQ(icon.rgba.data(), defaultWindowIcon().rgba.data());  // not copied
  // Rows run from top to bottom: the rounded corners are clear, the middle of
  // the top bar of the "T" is opaque white.
  auto pixel = [&](int x, int y) { return &icon.rgba[static_cast<std::size_t>((y * 16 + x) * 4)]; };
  EXPECT_LT(pixel(0, 0)[3], 64);
  EXPECT_EQ(pixel(8, 4)[3], 255);
  EXPECT_GT(pixel(8, 4)[2], 200);
  // Channel 0 is red and channel 2 is blue, so red below blue means a bluish pixel.
  EXPECT_LT(pixel(3, 12)[0], pixel(3, 12)[2]);  // blue background below the bar
}

TEST(AppConfigDir, XdgConfigHomeJoinedWithTheIdentifier) {
  using Env = std::map<std::string, std::string, std::less<>>;
  struct Case {
    Env env;
    std::optional<std::string> dir;
  };
  // Only an absolute XDG_CONFIG_HOME is used. A relative or empty one falls back to HOME plus
  // ".config", and without an absolute HOME there is no directory.
  const std::vector<Case> cases{
      {{{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/home/u"}}, "/x/cfg/com.tavrin.desk"},
      {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.config/com.tavrin.desk"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/com.tavrin.desk"},
      {{{"HOME", "/home/u"}}, "/home/u/.config/com.tavrin.desk"},
      {{{"HOME", "home"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The map's transparent comparator allows lookup by string_view without building a string.
    EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    auto dir = appConfigDir("com.tavrin.desk", env);
    EXPECT_EQ(dir ? std::optional<std::string>(dir->string()) : std::nullopt, c.dir);
  }
}

TEST(SemanticVersionParse, Table) {
  struct Case {
    std::string text;
    std::optional<SemanticVersion> version;
  };
  // Exactly three numeric parts are required, with no leading zero. A pre-release after "-" must
  // be non-empty and have no empty dot-separated part, and build metadata follows "+".
  const std::vector<Case> cases{
      {"0.1.1", SemanticVersion{0, 1, 1, "", ""}},
      {"10.20.30-beta.1+build.5", SemanticVersion{10, 20, 30, "beta.1", "build.5"}},
      {"1.2.3+meta", SemanticVersion{1, 2, 3, "", "meta"}},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"01.2.3", std::nullopt},
      {"1.2.3-", std::nullopt},
      {"1.2.3-a..b", std::nullopt},
      {"a.b.c", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto parsed = parseSemanticVersion(c.text);
    // A failure must quote the input as version "<text>" in its message.
    ASSERT_EQ(parsed.ok(), c.version.has_value()) << c.text;
    if (parsed) EXPECT_EQ(*parsed, *c.version) << c.text;
    else EXPECT_NE(parsed.error().find("version \"" + c.text + "\""), std::string::npos) << parsed.error();
  }
}

TEST(GlobPatternMatch, Table) {
  struct Case {
    std::string pattern;
    std::string subject;
    bool matches;
  };
  // ? matches exactly one character, [!...] negates a class, a "]" right after "[" is literal, and
  // matching is case-sensitive. In the last case the "." after "*" must be present, so the bare
  // domain fails.
  const std::vector<Case> cases{
      {"main", "main", true},         {"main", "main2", false},      {"main", "Main", false},
      {"main", "", false},            {"*", "", true},               {"m*", "main", true},
      {"*n", "main", true},           {"m*x", "main", false},        {"ma?n", "main", true},
      {"ma?n", "man", false},         {"[mn]ain", "nain", true},     {"[!m]ain", "main", false},
      {"[a-z]ain", "kain", true},     {"[]]x", "]x", true},
      {"https://*.example.test/*", "https://app.example.test/page", true},
      {"https://*.example.test/*", "https://example.test/page", false},
  };
  for (const Case& c : cases) {
    auto pattern = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error();
    EXPECT_EQ(pattern->matches(c.subject), c.matches) << c.pattern << " ~ " << c.subject;
  }
  // A bracket that is never closed is a compile error whose message mentions "unclosed".
  auto unclosed = GlobPattern::compile("[abc");
  ASSERT_FALSE(unclosed);
  EXPECT_NE(unclosed.error().find("unclosed"), std::string::npos);
}

}  // namespace
}  // namespace tavrin
