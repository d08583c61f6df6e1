/*
 * Checks the command authority built from the embedded assets and from hand-made capabilities. The
 * checks cover which command keys are allowed, what grants each key carries (origin kind, window,
 * webview and scope id), which command and global scopes exist, and how matchingGrants decides for
 * a given caller. The BuiltAuthority fixture builds a fresh AppContext for each test and reads its
 * authority by reference. The remaining tests call resolveAuthority directly on newly built
 * manifests to cover remote origins and construction errors. Most checks are driven by tables of
 * expected rows, with SCOPED_TRACE naming the row that fails.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assets/asset_table.h"
#include "config/app_context.h"
#include "config/shell_scope.h"

namespace tavrin {
namespace {

using ScopeIds = std::vector<std::optional<std::uint64_t>>;  // one per grant
// Scope-id lists for the table below: `one` is a single grant with no command scope, and `two` is
// two grants, neither with a command scope.
const ScopeIds one{std::nullopt};
const ScopeIds two{std::nullopt, std::nullopt};

// One expected allowed key: its name and, in grant order, each grant's scope id, where
// std::nullopt means the grant has no command scope.
struct KeyRow {
  std::string key;  // without "plugin:"
  ScopeIds grants;
};

// Every allowed key with its grants' scope ids.
const std::vector<KeyRow> kAllowedKeys{
    {"app|bundle_type", one}, {"app|framework_version", one}, {"app|identifier", one}, {"app|name", one},
    {"app|register_listener", one}, {"app|remove_listener", one}, {"app|version", one},
    {"dialog|ask", one}, {"dialog|confirm", one}, {"dialog|message", one}, {"dialog|open", one}, {"dialog|save", one},
    {"event|emit", one}, {"event|emit_to", one}, {"event|listen", one}, {"event|unlisten", one},
    {"fs|copy_file", one}, {"fs|create", one}, {"fs|exists", two}, {"fs|fstat", one}, {"fs|ftruncate", one},
    {"fs|lstat", one}, {"fs|mkdir", two}, {"fs|open", one}, {"fs|read", two}, {"fs|read_dir", two},
    {"fs|read_file", two}, {"fs|read_text_file", two}, {"fs|read_text_file_lines", two},
    {"fs|read_text_file_lines_next", two}, {"fs|remove", one}, {"fs|rename", one}, {"fs|scope-app-index", one},
    {"fs|scope-app-recursive", one}, {"fs|seek", one}, {"fs|stat", two}, {"fs|truncate", one}, {"fs|unwatch", one},
    {"fs|watch", one}, {"fs|write", two}, {"fs|write_file", one}, {"fs|write_text_file", one},
    {"image|from_bytes", one}, {"image|from_path", one}, {"image|new", one}, {"image|rgba", one}, {"image|size", one},
    {"menu|append", one}, {"menu|create_default", one}, {"menu|get", one}, {"menu|insert", one},
    {"menu|is_checked", one}, {"menu|is_enabled", one}, {"menu|items", one}, {"menu|new", one}, {"menu|popup", one},
    {"menu|prepend", one}, {"menu|remove", one}, {"menu|remove_at", one}, {"menu|set_accelerator", one},
    {"menu|set_as_app_menu", one}, {"menu|set_as_help_menu_for_nsapp", one}, {"menu|set_as_window_menu", one},
    {"menu|set_as_windows_menu_for_nsapp", one}, {"menu|set_checked", one}, {"menu|set_enabled", one},
    {"menu|set_icon", one}, {"menu|set_text", one}, {"menu|text", one},
    {"opener|open_url", one}, {"opener|reveal_item_in_dir", one},
    {"path|basename", one}, {"path|dirname", one}, {"path|extname", one}, {"path|is_absolute", one},
    {"path|join", one}, {"path|normalize", one}, {"path|resolve", one}, {"path|resolve_directory", one},
    {"resources|close", one},
    {"shell|execute", {std::nullopt, 2}}, {"shell|kill", one}, {"shell|open", two},
    {"shell|spawn", {std::nullopt, 1}}, {"shell|stdin_write", one},
    {"sql|close", one}, {"sql|execute", one}, {"sql|load", two}, {"sql|select", one},
    {"tray|get_by_id", one}, {"tray|new", one}, {"tray|remove_by_id", one}, {"tray|set_icon", one},
    {"tray|set_icon_as_template", one}, {"tray|set_menu", one}, {"tray|set_show_menu_on_left_click", one},
    {"tray|set_temp_dir_path", one}, {"tray|set_title", one}, {"tray|set_tooltip", one}, {"tray|set_visible", one},
    {"webview|create_webview_window", one}, {"webview|get_all_webviews", one},
    {"webview|internal_toggle_devtools", one}, {"webview|webview_position", one}, {"webview|webview_size", one},
    {"window|available_monitors", one}, {"window|close", one}, {"window|current_monitor", one},
    {"window|cursor_position", one}, {"window|get_all_windows", one}, {"window|inner_position", one},
    {"window|inner_size", one}, {"window|internal_toggle_maximize", one}, {"window|is_always_on_top", one},
    {"window|is_closable", one}, {"window|is_decorated", one}, {"window|is_enabled", one},
    {"window|is_focused", one}, {"window|is_fullscreen", one}, {"window|is_maximizable", one},
    {"window|is_maximized", one}, {"window|is_minimizable", one}, {"window|is_minimized", one},
    {"window|is_resizable", one}, {"window|is_visible", one}, {"window|minimize", one},
    {"window|monitor_from_point", one}, {"window|outer_position", one}, {"window|outer_size", one},
    {"window|primary_monitor", one}, {"window|scale_factor", one}, {"window|set_always_on_top", one},
    {"window|set_fullscreen", one}, {"window|start_dragging", one}, {"window|theme", one}, {"window|title", one},
};

// The fixture builds the context from the embedded assets; value() throws if building fails, so a
// broken build fails each test before its body. `context` must stay declared before `authority`,
// because members are initialized in declaration order and the reference binds into it.
class BuiltAuthority : public ::testing::Test {
 protected:
  AppContext context = buildAppContext(embeddedAssets()).value();
  const ResolvedAuthority& authority = context.authority;
};

TEST_F(BuiltAuthority, AllowedKeysGrantsAndScopeIds) {
  std::vector<std::string> expectedKeys, actualKeys;
  // The vectors are compared whole, so the table must hold exactly the keys allowedCommands
  // yields, in the same order. The table is written in byte order of key, so a new key belongs at
  // its sorted place.
  for (const KeyRow& row : kAllowedKeys) expectedKeys.push_back("plugin:" + row.key);
  // Only the keys are read here; each key's grants are checked one by one through allowedGrants
  // below.
  for (const auto& [key, grants] : authority.allowedCommands()) actualKeys.push_back(key);
  EXPECT_EQ(actualKeys, expectedKeys);

  for (const KeyRow& row : kAllowedKeys) {
    SCOPED_TRACE(row.key);
    // allowedGrants returns null for an unknown key. ASSERT_NE returns from the whole test body,
    // so rows after a missing key go unchecked.
    const auto* grants = authority.allowedGrants("plugin:" + row.key);
    ASSERT_NE(grants, nullptr);
    ScopeIds ids;
    // Every grant of the built app must be local-origin, limited to the single window pattern
    // "main", with no webview limit. The ids are gathered in grant order, so the comparison also
    // checks order: shell|execute must give an unscoped grant, then one with scope 2.
    for (const CommandGrant& grant : *grants) {
      ids.push_back(grant.scopeId);
      EXPECT_EQ(grant.context.kind, OriginKind::Local);
      ASSERT_EQ(grant.windows.size(), 1u);
      EXPECT_EQ(grant.windows[0].text(), "main");
      EXPECT_TRUE(grant.webviews.empty());
    }
    EXPECT_EQ(ids, row.grants);
  }
  // The built capability carries no deny entries, so deniedGrants gives null even for an allowed
  // key such as window|close.
  EXPECT_TRUE(authority.deniedCommands().empty());
  EXPECT_EQ(authority.deniedGrants("plugin:window|close"), nullptr);
}

TEST_F(BuiltAuthority, Scopes) {
  // The one entry both command scopes allow: the program from kExecPsProgram, arguments allowed,
  // not a sidecar.
  const ScopeValue execPs{{"name", "exec-ps"}, {"cmd", std::string(kExecPsProgram)}, {"args", true}, {"sidecar", false}};
  // There are exactly two command scopes, ids 1 and 2, and both hold the same allow list and an
  // empty deny list. Per the table above, shell|spawn refers to 1 and shell|execute to 2. Id 3 is
  // unknown and gives null.
  ASSERT_EQ(authority.commandScopes().size(), 2u);
  for (std::uint64_t id : {1u, 2u}) {
    SCOPED_TRACE(id);
    const ScopeLists* scope = authority.commandScope(id);
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->allow, std::vector<ScopeValue>{execPs});
    EXPECT_EQ(scope->deny, std::vector<ScopeValue>{});
  }
  EXPECT_EQ(authority.commandScope(3), nullptr);

  // Global scopes exist only for fs (any path via "**") and opener (mailto, tel, http and https
  // URLs, in that order). shell has command scopes but no global scope, so its lookup gives null.
  ASSERT_EQ(authority.globalScopes().size(), 2u);
  const ScopeLists* fs = authority.globalScope("fs");
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(fs->allow, (std::vector<ScopeValue>{{{"path", "**"}}}));
  EXPECT_EQ(fs->deny, std::vector<ScopeValue>{});
  const ScopeLists* opener = authority.globalScope("opener");
  ASSERT_NE(opener, nullptr);
  EXPECT_EQ(opener->allow, (std::vector<ScopeValue>{{{"url", "mailto:*"}}, {{"url", "tel:*"}},
                                                    {{"url", "http://*"}}, {{"url", "https://*"}}}));
  EXPECT_EQ(opener->deny, std::vector<ScopeValue>{});
  EXPECT_EQ(authority.globalScope("shell"), nullptr);
}

TEST_F(BuiltAuthority, GateDecisions) {
  // The callers: the main page with a local origin in window and webview "main"; the same origin
  // moved to "settings"; and a remote origin inside the main window.
  const CommandCaller mainPage{OriginKind::Local, "tavrin://localhost/", "main", "main"};
  CommandCaller otherWindow = mainPage;
  otherWindow.window = "settings";
  otherWindow.webview = "settings";
  const CommandCaller remotePage{OriginKind::Remote, "https://example.com/", "main", "main"};

  struct Case {
    std::string key;
    CommandCaller caller;
    bool passes;
  };
  // A case passes when matchingGrants returns at least one grant. Keys missing from the allowed
  // table fail, as do the malformed "plugin:sql" and "plugin:sql|", an unknown plugin, and "greet"
  // without the prefix. Even allowed keys fail from the settings window or a remote page, because
  // every grant is local and limited to "main".
  const std::vector<Case> cases{
      {"plugin:window|close", mainPage, true},
      {"plugin:window|internal_toggle_maximize", mainPage, true},
      {"plugin:tray|new", mainPage, true},  // no service; answered as unknown later
      {"plugin:fs|scope-app-index", mainPage, true},
      {"plugin:window|maximize", mainPage, false},
      {"plugin:window|unmaximize", mainPage, false},
      {"plugin:window|toggle_maximize", mainPage, false},
      {"plugin:window|set_size", mainPage, false},
      {"plugin:window|set_title", mainPage, false},
      {"plugin:window|hide", mainPage, false},
      {"plugin:window|show", mainPage, false},
      {"plugin:window|create", mainPage, false},
      {"plugin:fs|size", mainPage, false},
      {"plugin:opener|open_path", mainPage, false},
      {"plugin:webview|create_webview", mainPage, false},
      {"plugin:sql", mainPage, false},
      {"plugin:sql|", mainPage, false},
      {"plugin:nosuch|thing", mainPage, false},
      {"greet", mainPage, false},
      {"plugin:window|close", otherWindow, false},
      {"plugin:sql|select", otherWindow, false},
      {"plugin:window|close", remotePage, false},
      {"plugin:sql|execute", remotePage, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " from " + c.caller.window);
    EXPECT_EQ(!authority.matchingGrants(c.key, c.caller).empty(), c.passes);
  }

  // With no remote origins configured, both shell|execute grants match the main page. The second
  // is the one carrying scope id 2, so a handler sees the scoped grant alongside the unscoped one.
  EXPECT_TRUE(remoteOriginsSetting().empty());
  auto scoped = authority.matchingGrants("plugin:shell|execute", mainPage);
  ASSERT_EQ(scoped.size(), 2u);
  EXPECT_EQ(scoped[1]->scopeId, 2u);
}

TEST_F(BuiltAuthority, ManifestsTravelWithTheAuthority) {
  // The authority shares the very manifests object the context holds: the addresses are compared,
  // not the contents.
  EXPECT_EQ(&authority.manifests(), context.manifests.get());
  EXPECT_NE(authority.manifest("core:window"), nullptr);
  EXPECT_EQ(authority.manifest("app"), nullptr);  // none for the application's own commands
}

// Each typed scope is built from its lists through the given function and then kept, so two
// lookups per scope run `count` only once each, and made ends at 2. Command scope 1 allows one
// entry and opener allows four. Unknown id 9 and "sql", which has no global scope, give null.
TEST_F(BuiltAuthority, TypedScopesAreMadeOnce) {
  int made = 0;
  std::function<std::size_t(const ScopeLists&)> count = [&](const ScopeLists& lists) {
    ++made;
    return lists.allow->size();
  };
  EXPECT_EQ(*authority.typedCommandScope<std::size_t>(1, count), 1u);
  EXPECT_EQ(*authority.typedCommandScope<std::size_t>(1, count), 1u);
  EXPECT_EQ(*authority.typedGlobalScope<std::size_t>("opener", count), 4u);
  EXPECT_EQ(*authority.typedGlobalScope<std::size_t>("opener", count), 4u);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(authority.typedCommandScope<std::size_t>(9, count), nullptr);
  EXPECT_EQ(authority.typedGlobalScope<std::size_t>("sql", count), nullptr);
}

// With one remote origin pattern, every grant gets a remote copy right after its local one.
// shell|execute's two grants therefore become four, in the order local unscoped, remote unscoped,
// local scope 2, remote scope 2.
TEST(RemoteOrigins, EachGrantGetsARemoteCopy) {
  auto manifests = std::make_shared<const PermissionManifests>(buildPermissionManifests());
  // appCapability takes the remote origin patterns; on failure the result's error() holds the
  // message, which is printed.
  auto resolved = resolveAuthority(manifests, appCapability({"https://*.example.test/*"}));
  ASSERT_TRUE(resolved) << resolved.error();
  const ResolvedAuthority& authority = *resolved;

  const auto* execute = authority.allowedGrants("plugin:shell|execute");
  ASSERT_NE(execute, nullptr);
  ASSERT_EQ(execute->size(), 4u);
  const std::vector<OriginKind> kinds{OriginKind::Local, OriginKind::Remote, OriginKind::Local, OriginKind::Remote};
  const ScopeIds ids{std::nullopt, std::nullopt, 2, 2};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ((*execute)[i].context.kind, kinds[i]);
    EXPECT_EQ((*execute)[i].scopeId, ids[i]);
  }

  struct Case {
    CommandCaller caller;
    bool passes;
  };
  // Remote callers pass window|close only when the URL fits the https pattern and the window is
  // "main". The http scheme, another host or another window all fail, while the local main page
  // still passes through its local grant.
  const std::vector<Case> cases{
      {{OriginKind::Remote, "https://app.example.test/page", "main", "main"}, true},
      {{OriginKind::Remote, "https://evil.test/", "main", "main"}, false},
      {{OriginKind::Remote, "http://app.example.test/page", "main", "main"}, false},
      {{OriginKind::Remote, "https://app.example.test/page", "other", "other"}, false},
      {{OriginKind::Local, "tavrin://localhost/", "main", "main"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller.url);
    EXPECT_EQ(!authority.matchingGrants("plugin:window|close", c.caller).empty(), c.passes);
  }
}

// Each bad capability stops resolveAuthority with an exact message: an unclosed '[' in a window
// label pattern, an fs permission id that does not exist, an unknown manifest name, a remote
// origin containing a space, and a bracketed host that does not parse.
TEST(ResolveAuthority, BadInputStopsConstruction) {
  auto manifests = std::make_shared<const PermissionManifests>(buildPermissionManifests());
  AppCapability badWindow = appCapability({});
  badWindow.windows = {"[main"};
  AppCapability unknownPermission = appCapability({});
  unknownPermission.permissions.push_back({"fs:allow-everything", {}});
  AppCapability unknownManifest = appCapability({});
  unknownManifest.permissions.push_back({"nosuch:default", {}});

  struct Case {
    AppCapability capability;
    std::string error;
  };
  const Case cases[] = {
      {badWindow, "window label pattern: invalid pattern \"[main\": unclosed '[' at 0"},
      {unknownPermission, "unknown permission `fs:allow-everything`"},
      {unknownManifest, "unknown permission manifest `nosuch`"},
      {appCapability({"not a url"}), "remote origin pattern: control character or space in \"not a url\""},
      {appCapability({"https://[x/*"}), "remote origin pattern: invalid host in \"https://[x/*\""},
  };
  for (const Case& c : cases) {
    auto resolved = resolveAuthority(manifests, c.capability);
    // ASSERT_FALSE ends the whole test at the first capability that resolves, so later cases are
    // not reached.
    ASSERT_FALSE(resolved) << c.error;
    EXPECT_EQ(resolved.error(), c.error);
  }
}

}  // namespace
}  // namespace tavrin
