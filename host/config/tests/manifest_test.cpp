/*
 * Checks the built-in permission manifests: every manifest has a "default" group, and those
 * defaults expand into the expected command sets. It also checks that allow/deny permissions
 * follow one naming rule, that certain fs permissions, scopes and groups hold exact contents, and
 * that every group member resolves. manifests() builds the map once, and every test only reads it.
 * permission() and defaultCommands() are lookups and walks over that shared map.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "config/permission_manifest.h"

namespace tavrin {
namespace {

// This function-local static is built on first call and shared by every test in the binary.
const PermissionManifests& manifests() {
  static const PermissionManifests built = buildPermissionManifests();
  return built;
}

// at() throws std::out_of_range for an unknown manifest or id, which gtest reports as a failure of
// the calling test.
const PermissionEntry& permission(std::string_view manifest, std::string_view id) {
  return manifests().at(std::string(manifest)).permissions.at(std::string(id));
}

// Turns a command name into its permission-id form, for example "set_always_on_top" becomes
// "set-always-on-top".
std::string dashed(std::string text) {
  for (char& c : text) c = c == '_' ? '-' : c;
  return text;
}

// The commands a manifest's default group allows, following its members into
// groups and into other manifests' defaults.
std::set<std::string> defaultCommands(const std::string& name) {
  // `take` is a std::function so that the lambda can call itself. A member with a colon switches
  // to that other manifest and expands its default group, whatever follows the colon. A member
  // naming a group of the current manifest expands that group. Anything else must be a permission,
  // and only its allowed commands are gathered; deny lists are never subtracted.
  std::set<std::string> out;
  std::function<void(const PermissionManifest&, const std::string&)> take = [&](const PermissionManifest& m,
                                                                                const std::string& member) {
    // rfind finds the last colon, so "core:window:default" splits into the manifest "core:window"
    // and "default".
    if (const auto colon = member.rfind(':'); colon != std::string::npos) {
      const PermissionManifest& other = manifests().at(member.substr(0, colon));
      for (const auto& inner : other.defaultPermission->members) take(other, inner);
    } else if (auto g = m.permissionGroups.find(member); g != m.permissionGroups.end()) {
      for (const auto& inner : g->second.members) take(m, inner);
    } else {
      // at() throws if the member is neither a group nor a permission of this manifest.
      for (const auto& command : m.permissions.at(member).commands.allow) out.insert(command);
    }
  };
  const PermissionManifest& manifest = manifests().at(name);
  for (const auto& member : manifest.defaultPermission->members) take(manifest, member);
  return out;
}

// What the default groups let a page do: what the tool's pages need, and none
// of the commands that run programs, change files or move the window on their own.
TEST(PermissionManifests, DefaultGroupsGrantWhatThePagesNeedAndNoMore) {
  // Each manifest's plugin field must equal its map key, and its default group must be named
  // "default".
  for (const auto& [name, manifest] : manifests()) {
    ASSERT_TRUE(manifest.defaultPermission.has_value()) << name;
    EXPECT_EQ(manifest.plugin, name);
    EXPECT_EQ(manifest.defaultPermission->identifier, "default") << name;
  }
  struct Row {
    std::string manifest;
    std::string command;
    bool allowed;
  };
  // A true row needs the command to be reachable through the manifest's default group; a false row
  // needs it to be absent from every allow list reachable from there.
  const std::vector<Row> rows{
      {"sql", "load", true},          {"sql", "select", true},           {"sql", "close", true},
      {"sql", "execute", false},      {"shell", "open", true},           {"shell", "execute", false},
      {"shell", "spawn", false},      {"shell", "kill", false},          {"shell", "stdin_write", false},
      {"fs", "mkdir", true},          {"fs", "read_file", true},         {"fs", "read_dir", true},
      {"fs", "write_file", false},    {"fs", "remove", false},           {"fs", "copy_file", false},
      {"fs", "rename", false},        {"dialog", "open", true},          {"dialog", "save", true},
      {"dialog", "message", true},    {"dialog", "confirm", true},       {"dialog", "ask", true},
      {"opener", "open_url", true},   {"opener", "reveal_item_in_dir", true}, {"opener", "open_path", false},
      {"core:window", "internal_toggle_maximize", true}, {"core:window", "is_maximized", true},
      {"core:window", "maximize", false}, {"core:window", "close", false}, {"core:window", "minimize", false},
      {"core:window", "start_dragging", false}, {"core:window", "set_fullscreen", false},
      {"core:app", "version", true},  {"core:app", "app_hide", false},   {"core:app", "set_app_theme", false},
      {"core:webview", "internal_toggle_devtools", true}, {"core:webview", "create_webview", false},
      {"core:webview", "print", false},
      // "core" gathers the other core defaults and adds nothing of its own
      {"core", "version", true},      {"core", "is_maximized", true},    {"core", "maximize", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(defaultCommands(row.manifest).contains(row.command), row.allowed) << row.manifest << " " << row.command;
  }
}

// Every command has "allow-" + name and "deny-" + name (with "_" as "-"),
// each naming exactly that command and carrying no scope.
TEST(PermissionManifests, AllowDenyPairsFollowTheNamingRule) {
  // Only entries with a deny list are checked. Each must deny exactly one command, be named
  // "deny-" plus the dashed command, and allow nothing. Its partner "allow-" entry must exist and
  // list that command first. Neither entry may carry a scope. Allow entries naming several
  // commands, such as allow-write-file, still pass, because only the first is compared.
  for (const auto& [name, manifest] : manifests()) {
    for (const auto& [id, entry] : manifest.permissions) {
      if (entry.commands.deny.empty()) continue;
      SCOPED_TRACE(name + ":" + id);
      ASSERT_EQ(entry.commands.deny.size(), 1u);
      const std::string& command = entry.commands.deny[0];
      EXPECT_EQ(id, "deny-" + dashed(command));
      EXPECT_TRUE(entry.commands.allow.empty());
      const PermissionEntry& allow = manifest.permissions.at("allow-" + dashed(command));
      ASSERT_FALSE(allow.commands.allow.empty());
      EXPECT_EQ(allow.commands.allow[0], command);
      EXPECT_FALSE(allow.scope.allow || allow.scope.deny || entry.scope.allow || entry.scope.deny);
    }
  }
  // Spot checks that the rule holds for names containing several underscores.
  EXPECT_EQ(permission("core:window", "allow-set-always-on-top").commands.allow,
            std::vector<std::string>{"set_always_on_top"});
  EXPECT_EQ(permission("opener", "deny-open-path").commands.deny, std::vector<std::string>{"open_path"});
}

// Some fs allow permissions name several commands, the read-all and write-all bundles have fixed
// sizes, and three entries carry nothing at all. The scope-* entries allow no command and hold
// only path lists.
TEST(PermissionManifests, FsSpecialPermissions) {
  using Commands = std::vector<std::string>;
  EXPECT_EQ(permission("fs", "allow-read-text-file-lines").commands.allow,
            (Commands{"read_text_file_lines", "read_text_file_lines_next"}));
  EXPECT_EQ(permission("fs", "allow-write-file").commands.allow, (Commands{"write_file", "open", "write"}));
  EXPECT_EQ(permission("fs", "create-app-specific-dirs").commands.allow, (Commands{"mkdir", "scope-app-index"}));
  EXPECT_EQ(permission("fs", "read-all").commands.allow.size(), 14u);
  EXPECT_EQ(permission("fs", "write-all").commands.allow.size(), 10u);
  const Commands meta = permission("fs", "read-meta").commands.allow;
  EXPECT_NE(std::find(meta.begin(), meta.end(), "size"), meta.end());
  for (const char* empty : {"scope", "deny-webview-data-linux", "deny-webview-data-windows"}) {
    const PermissionEntry& entry = permission("fs", empty);
    EXPECT_TRUE(entry.commands.allow.empty() && entry.commands.deny.empty() && !entry.scope.allow) << empty;
  }

  // Reads the "path" string of each allowed scope value. It is only called after scope.allow has
  // been asserted present.
  auto paths = [](const PermissionEntry& entry) {
    std::vector<std::string> out;
    for (const ScopeValue& value : *entry.scope.allow) out.push_back(value.at("path").get<std::string>());
    return out;
  };
  struct ScopeRow {
    std::string id;
    std::vector<std::string> paths;
  };
  const std::vector<ScopeRow> scopes{
      {"scope-home", {"$HOME", "$HOME/*"}},
      {"scope-home-index", {"$HOME"}},
      {"scope-home-recursive", {"$HOME", "$HOME/**"}},
      {"scope-exe-index", {"$EXE"}},
      {"scope-applocaldata-recursive", {"$APPLOCALDATA", "$APPLOCALDATA/**"}},
      {"scope-app-index", {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}},
      {"scope-app",
       {"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA", "$APPLOCALDATA/*", "$APPCACHE",
        "$APPCACHE/*", "$APPLOG", "$APPLOG/*"}},
  };
  for (const ScopeRow& row : scopes) {
    SCOPED_TRACE(row.id);
    const PermissionEntry& entry = permission("fs", row.id);
    EXPECT_TRUE(entry.commands.allow.empty());
    ASSERT_TRUE(entry.scope.allow.has_value());
    EXPECT_EQ(paths(entry), row.paths);
  }
  // Counts every fs permission id starting with "scope-"; there must be exactly 75.
  std::size_t scopePermissions = 0;
  for (const auto& [id, entry] : manifests().at("fs").permissions) {
    if (id.starts_with("scope-")) ++scopePermissions;
  }
  EXPECT_EQ(scopePermissions, 75u);
}

TEST(PermissionManifests, FsGroups) {
  const auto& groups = manifests().at("fs").permissionGroups;
  struct Row {
    std::string id;
    std::vector<std::string> members;
  };
  // Most rows pair a command bundle (read-all, write-all or read-meta) with one scope permission,
  // in that order. deny-default gathers the two webview-data entries.
  const std::vector<Row> rows{
      {"allow-home-read", {"read-all", "scope-home"}},
      {"allow-home-read-recursive", {"read-all", "scope-home-recursive"}},
      {"allow-temp-write", {"write-all", "scope-temp"}},
      {"allow-appdata-write-recursive", {"write-all", "scope-appdata-recursive"}},
      {"allow-desktop-meta", {"read-meta", "scope-desktop-index"}},
      {"allow-video-meta-recursive", {"read-meta", "scope-video-recursive"}},
      {"deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    const PermissionGroup& group = groups.at(row.id);
    EXPECT_EQ(group.identifier, row.id);
    EXPECT_EQ(group.members, row.members);
  }
  // The fs default group creates the app-specific directories, reads them recursively, and applies
  // deny-default.
  EXPECT_EQ(manifests().at("fs").defaultPermission->members,
            (std::vector<std::string>{"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}));
}

// Members name something that exists: a permission or group of the same
// manifest, or "<manifest>:default" of another.
TEST(PermissionManifests, GroupMembersResolve) {
  // For every manifest, both the default group and each named group are checked: the description
  // must be empty, and each member must be "<manifest>:default" of a known manifest or a
  // permission or group of the same manifest.
  for (const auto& [name, manifest] : manifests()) {
    // The optional is dereferenced without a check; the first test in this file asserts that each
    // manifest has a default group.
    std::vector<const PermissionGroup*> groups{&*manifest.defaultPermission};
    for (const auto& [id, group] : manifest.permissionGroups) groups.push_back(&group);
    for (const PermissionGroup* group : groups) {
      EXPECT_TRUE(group->description.empty());
      for (const std::string& member : group->members) {
        SCOPED_TRACE(name + " / " + group->identifier + " / " + member);
        std::size_t colon = member.rfind(':');
        if (colon != std::string::npos) {
          EXPECT_EQ(member.substr(colon + 1), "default");
          EXPECT_TRUE(manifests().contains(member.substr(0, colon)));
        } else {
          EXPECT_TRUE(manifest.permissions.contains(member) || manifest.permissionGroups.contains(member));
        }
      }
    }
  }
  // The window default group must not reach the allow entries that close, minimize, maximize,
  // drag, pin on top or fullscreen the window.
  const auto& window = manifests().at("core:window").defaultPermission->members;
  for (const char* excluded : {"allow-close", "allow-minimize", "allow-set-always-on-top", "allow-set-fullscreen",
                               "allow-start-dragging", "allow-maximize"}) {
    EXPECT_EQ(std::find(window.begin(), window.end(), excluded), window.end()) << excluded;
  }
}

}  // namespace
}  // namespace tavrin
