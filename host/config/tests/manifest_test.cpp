#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "config/permission_manifest.h"

namespace tavrin {
namespace {

const PermissionManifests& manifests() {
  static const PermissionManifests built = buildPermissionManifests();
  return built;
}

const PermissionEntry& permission(std::string_view manifest, std::string_view id) {
  return manifests().at(std::string(manifest)).permissions.at(std::string(id));
}

std::string dashed(std::string text) {
  for (char& c : text) c = c == '_' ? '-' : c;
  return text;
}

TEST(PermissionManifests, CountsPerManifest) {
  struct Row {
    std::string name;
    std::size_t permissions;
    std::size_t groups;
    std::size_t defaultMembers;
  };
  const std::vector<Row> rows{
      {"core", 0, 0, 9},          {"core:app", 28, 0, 7},       {"core:event", 8, 0, 4},
      {"core:image", 10, 0, 5},   {"core:menu", 44, 0, 22},     {"core:path", 16, 0, 8},
      {"core:resources", 2, 0, 1}, {"core:tray", 22, 0, 11},    {"core:webview", 36, 0, 4},
      {"core:window", 152, 0, 26}, {"dialog", 10, 0, 5},        {"fs", 136, 151, 3},
      {"opener", 7, 0, 3},        {"shell", 10, 0, 1},          {"sql", 8, 0, 3},
  };
  std::vector<std::string> names;
  for (const auto& [name, manifest] : manifests()) names.push_back(name);
  std::vector<std::string> expected;
  for (const Row& row : rows) expected.push_back(row.name);
  EXPECT_EQ(names, expected);

  std::size_t permissions = 0, groups = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const PermissionManifest& manifest = manifests().at(row.name);
    EXPECT_EQ(manifest.plugin, row.name);
    EXPECT_EQ(manifest.permissions.size(), row.permissions);
    EXPECT_EQ(manifest.permissionGroups.size(), row.groups);
    ASSERT_TRUE(manifest.defaultPermission.has_value());
    EXPECT_EQ(manifest.defaultPermission->identifier, "default");
    EXPECT_EQ(manifest.defaultPermission->members.size(), row.defaultMembers);
    permissions += manifest.permissions.size();
    groups += manifest.permissionGroups.size();
  }
  EXPECT_EQ(permissions, 489u);
  EXPECT_EQ(groups, 151u);
}

// Every command has "allow-" + name and "deny-" + name (with "_" as "-"),
// each naming exactly that command and carrying no scope.
TEST(PermissionManifests, AllowDenyPairsFollowTheNamingRule) {
  for (const auto& [name, manifest] : manifests()) {
    for (const auto& [id, entry] : manifest.permissions) {
      if (entry.denyCommands.empty()) continue;
      SCOPED_TRACE(name + ":" + id);
      ASSERT_EQ(entry.denyCommands.size(), 1u);
      const std::string& command = entry.denyCommands[0];
      EXPECT_EQ(id, "deny-" + dashed(command));
      EXPECT_TRUE(entry.allowCommands.empty());
      const PermissionEntry& allow = manifest.permissions.at("allow-" + dashed(command));
      ASSERT_FALSE(allow.allowCommands.empty());
      EXPECT_EQ(allow.allowCommands[0], command);
      EXPECT_FALSE(allow.scope.allow || allow.scope.deny || entry.scope.allow || entry.scope.deny);
    }
  }
  EXPECT_EQ(permission("core:window", "allow-set-always-on-top").allowCommands,
            std::vector<std::string>{"set_always_on_top"});
  EXPECT_EQ(permission("opener", "deny-open-path").denyCommands, std::vector<std::string>{"open_path"});
}

TEST(PermissionManifests, FsSpecialPermissions) {
  using Commands = std::vector<std::string>;
  EXPECT_EQ(permission("fs", "allow-read-text-file-lines").allowCommands,
            (Commands{"read_text_file_lines", "read_text_file_lines_next"}));
  EXPECT_EQ(permission("fs", "allow-write-file").allowCommands, (Commands{"write_file", "open", "write"}));
  EXPECT_EQ(permission("fs", "create-app-specific-dirs").allowCommands, (Commands{"mkdir", "scope-app-index"}));
  EXPECT_EQ(permission("fs", "read-all").allowCommands.size(), 14u);
  EXPECT_EQ(permission("fs", "write-all").allowCommands.size(), 10u);
  const Commands meta = permission("fs", "read-meta").allowCommands;
  EXPECT_NE(std::find(meta.begin(), meta.end(), "size"), meta.end());
  for (const char* empty : {"scope", "deny-webview-data-linux", "deny-webview-data-windows"}) {
    const PermissionEntry& entry = permission("fs", empty);
    EXPECT_TRUE(entry.allowCommands.empty() && entry.denyCommands.empty() && !entry.scope.allow) << empty;
  }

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
    EXPECT_TRUE(entry.allowCommands.empty());
    ASSERT_TRUE(entry.scope.allow.has_value());
    EXPECT_EQ(paths(entry), row.paths);
  }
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
  EXPECT_EQ(manifests().at("fs").defaultPermission->members,
            (std::vector<std::string>{"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}));
}

// Members name something that exists: a permission or group of the same
// manifest, or "<manifest>:default" of another.
TEST(PermissionManifests, GroupMembersResolve) {
  for (const auto& [name, manifest] : manifests()) {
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
  const auto& window = manifests().at("core:window").defaultPermission->members;
  for (const char* excluded : {"allow-close", "allow-minimize", "allow-set-always-on-top", "allow-set-fullscreen",
                               "allow-start-dragging", "allow-maximize"}) {
    EXPECT_EQ(std::find(window.begin(), window.end(), excluded), window.end()) << excluded;
  }
}

}  // namespace
}  // namespace tavrin
