// The permission catalogue as data: per service its commands and the members
// of its default group; the file service's extra permissions and groups are
// built from the tables of base directories and group kinds below.
#include <array>
#include <string_view>
#include <vector>

#include "config/permission_manifest.h"

namespace tavrin {

namespace {

using Names = std::vector<std::string_view>;

// One row per manifest: every command produces an "allow-" and a "deny-" permission. The defaults
// either list the default group's members or, as the single entry "*", ask for every "allow-"
// permission of the row.
struct ServiceTable {
  // The manifest's plug-in name and its key in PermissionManifests; "fs" and "opener" also select
  // the extra permissions added below.
  std::string_view manifest;
  Names commands;  // each gives "allow-" and "deny-" permissions
  Names defaults;  // members of the default group
};

// Built once on first call as a function-local static and returned by reference, so every call
// sees the same rows.
const std::vector<ServiceTable>& serviceTables() {
  // Some default members are not command permissions. The fs row names "create-app-specific-dirs",
  // "read-app-specific-dirs-recursive" and the group "deny-default", all made by addFsExtras. The
  // opener row names "allow-default-urls", made by addOpenerExtras. Renaming any of these there
  // must be matched here.
  static const std::vector<ServiceTable> tables{
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
        "framework_version", "identifier", "name", "register_listener", "remove_data_store", "remove_listener",
        "set_app_theme", "set_dock_visibility", "version"},
       {"allow-version", "allow-name", "allow-framework-version", "allow-identifier", "allow-bundle-type",
        "allow-register-listener", "allow-remove-listener"}},
      {"core:event",
       {"emit", "emit_to", "listen", "unlisten"},
       {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"core:image",
       {"from_bytes", "from_path", "new", "rgba", "size"},
       {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
      {"core:menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
        "text"},
       {"*"}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
       {"*"}},
      {"core:resources", {"close"}, {"allow-close"}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
       {"*"}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
        "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
        "webview_hide", "webview_position", "webview_show", "webview_size"},
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"}},
      {"core:window",
       {"available_monitors", "center", "close", "create", "current_monitor", "cursor_position", "destroy",
        "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
        "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
        "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point",
        "outer_position", "outer_size", "primary_monitor", "request_user_attention", "scale_factor",
        "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count", "set_badge_label",
        "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position",
        "set_cursor_visible", "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable",
        "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size",
        "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow",
        "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title",
        "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging",
        "theme", "title", "toggle_maximize", "unmaximize", "unminimize"},
       {"allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
        "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized", "allow-is-maximized",
        "allow-is-focused", "allow-is-decorated", "allow-is-resizable", "allow-is-maximizable",
        "allow-is-minimizable", "allow-is-closable", "allow-is-visible", "allow-is-enabled", "allow-title",
        "allow-current-monitor", "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors",
        "allow-cursor-position", "allow-theme", "allow-is-always-on-top", "allow-internal-toggle-maximize"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}, {"*"}},
      {"fs",
       {"copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read", "read_dir",
        "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "remove", "rename",
        "seek", "size", "stat", "truncate", "unwatch", "watch", "write", "write_file", "write_text_file"},
       {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}},
      {"opener",
       {"open_path", "open_url", "reveal_item_in_dir"},
       {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
      {"shell", {"execute", "kill", "open", "spawn", "stdin_write"}, {"allow-open"}},
      {"sql", {"close", "execute", "load", "select"}, {"allow-close", "allow-load", "allow-select"}},
  };
  return tables;
}

// "allow-" / "deny-" permissions that allow more than their own command.
struct ExtraCommands {
  std::string_view manifest;
  std::string_view permission;
  Names commands;
};
// Matched on both the manifest and the full identifier of a generated "allow-" permission, so each
// row's permission must come from a command in that manifest's row. For example, allow-write-file
// is made from write_file and then also allows open and write.
const std::vector<ExtraCommands> kExtraCommands{
    {"fs", "allow-read-text-file-lines", {"read_text_file_lines_next"}},
    {"fs", "allow-write-file", {"open", "write"}},
};

// A permission id and the list it allows; each row becomes one permission in the fs manifest with
// these names as its allowed list.
struct MultiCommand {
  std::string_view identifier;
  Names commands;
};
// The file service's permissions that allow several commands.
const std::vector<MultiCommand> kFsMultiCommand{
    {"read-all",
     {"read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
      "seek", "stat", "lstat", "fstat", "exists", "watch", "unwatch"}},
    {"write-all",
     {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
      "write_text_file"}},
    {"read-dirs", {"read_dir", "exists"}},
    {"read-files",
     {"read_file", "read", "open", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "seek",
      "stat", "lstat", "fstat", "exists"}},
    {"read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}},
    {"write-files",
     {"create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file", "write_text_file"}},
    {"create-app-specific-dirs", {"mkdir", "scope-app-index"}},
    {"read-app-specific-dirs-recursive",
     {"read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "exists",
      "scope-app-recursive"}},
};

// Permissions with no commands and no scope; the last two are the members of the fs "deny-default"
// group.
const Names kFsEmpty{"scope", "deny-webview-data-linux", "deny-webview-data-windows"};

// All 25 entries are filled; each directory yields three scope permissions and six groups, 75 and
// 150 in all.
const std::array<std::string_view, 25> kBaseDirectories{
    "app",      "appcache", "appconfig", "appdata", "applocaldata", "applog",   "audio",    "cache",    "config",
    "data",     "desktop",  "document",  "download", "exe",         "font",     "home",     "localdata", "log",
    "picture",  "public",   "resource",  "runtime", "temp",         "template", "video"};

// The variables a base directory stands for ("app" covers the five
// application folders alike).
std::vector<std::string> directoryVariables(std::string_view dir) {
  // "app" stands for five variables, so scope-app lists ten paths, as does scope-app-recursive.
  if (dir == "app") return {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"};
  std::string upper = "$";
  // Shifting each letter from 'a' to 'A' holds only for lowercase ASCII letters, which is all the
  // table holds; "download" becomes "$DOWNLOAD".
  for (char c : dir) upper += static_cast<char>(c - 'a' + 'A');
  return {upper};
}

// Scope kinds per directory: the suffix and the path patterns under V.
struct ScopeKind {
  std::string_view suffix;
  Names patterns;  // appended to V
};
const std::array<ScopeKind, 3> kScopeKinds{
    ScopeKind{"", {"", "/*"}},
    ScopeKind{"-index", {""}},
    ScopeKind{"-recursive", {"", "/**"}},
};

// The six groups per directory: "allow-" + dir + suffix = {commands, scope}.
struct GroupKind {
  std::string_view suffix;
  std::string_view commands;
  // Must be one of the kScopeKinds suffixes, so the group's second member names a scope permission
  // that exists.
  std::string_view scopeSuffix;
};
// allow-home-meta, for example, holds "read-meta" and "scope-home-index";
// allow-home-write-recursive holds "write-all" and "scope-home-recursive".
const std::array<GroupKind, 6> kGroupKinds{
    GroupKind{"-read", "read-all", ""},
    GroupKind{"-read-recursive", "read-all", "-recursive"},
    GroupKind{"-write", "write-all", ""},
    GroupKind{"-write-recursive", "write-all", "-recursive"},
    GroupKind{"-meta", "read-meta", "-index"},
    GroupKind{"-meta-recursive", "read-meta", "-recursive"},
};

// Turns command names into permission names: "read_text_file" becomes "read-text-file".
std::string dashed(std::string_view command) {
  std::string out(command);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

void addPermission(PermissionManifest& manifest, PermissionEntry entry) {
  // The identifier is copied out before the entry is moved, so the key never reads a moved-from
  // string.
  std::string id = entry.identifier;
  manifest.permissions.emplace(std::move(id), std::move(entry));
}

void addFsExtras(PermissionManifest& fs) {
  // Adds 8 multi-command permissions, 3 empty ones and 75 scope permissions, then 150 directory
  // groups and deny-default.
  for (const MultiCommand& multi : kFsMultiCommand) {
    addPermission(fs, {std::string(multi.identifier), {multi.commands.begin(), multi.commands.end()}, {}, {}});
  }
  for (std::string_view id : kFsEmpty) addPermission(fs, {std::string(id), {}, {}, {}});
  for (std::string_view dir : kBaseDirectories) {
    for (const ScopeKind& kind : kScopeKinds) {
      std::vector<ScopeValue> allow;
      for (const std::string& variable : directoryVariables(dir)) {
        for (std::string_view tail : kind.patterns) {
          // Every variable is paired with every pattern of the kind, with variables in the outer
          // loop.
          allow.push_back(ScopeValue{{"path", variable + std::string(tail)}});
        }
      }
      // The scope permission allows no commands; its paths sit in the first scope slot, and the
      // second slot is left empty.
      addPermission(fs, {"scope-" + std::string(dir) + std::string(kind.suffix), {}, {}, {std::move(allow), std::nullopt}});
    }
    for (const GroupKind& kind : kGroupKinds) {
      std::string id = "allow-" + std::string(dir) + std::string(kind.suffix);
      fs.permissionGroups.emplace(
          id, PermissionGroup{id, "", {std::string(kind.commands), "scope-" + std::string(dir) + std::string(kind.scopeSuffix)}});
    }
  }
  fs.permissionGroups.emplace("deny-default",
                              PermissionGroup{"deny-default", "", {"deny-webview-data-linux", "deny-webview-data-windows"}});
}

void addOpenerExtras(PermissionManifest& opener) {
  std::vector<ScopeValue> urls;
  // These four URL patterns form the scope of allow-default-urls, which the opener's default group
  // names.
  for (std::string_view url : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    urls.push_back(ScopeValue{{"url", std::string(url)}});
  }
  addPermission(opener, {"allow-default-urls", {}, {}, {std::move(urls), std::nullopt}});
}

}  // namespace

PermissionManifests buildPermissionManifests() {
  PermissionManifests manifests;

  // The core manifest holds only a default group; its members point at the default groups of the
  // nine "core:" manifests built from the tables.
  PermissionManifest core;
  core.plugin = "core";
  PermissionGroup coreDefault{"default", "", {}};
  // Each of the nine names has a matching "core:" row in serviceTables.
  for (std::string_view service : {"path", "event", "window", "webview", "app", "image", "resources", "menu", "tray"}) {
    coreDefault.members.push_back("core:" + std::string(service) + ":default");
  }
  core.defaultPermission = std::move(coreDefault);
  manifests.emplace(core.plugin, std::move(core));

  for (const ServiceTable& table : serviceTables()) {
    PermissionManifest manifest;
    manifest.plugin = std::string(table.manifest);
    for (std::string_view command : table.commands) {
      // The command's own allow permission is built first, so extra commands are appended to it
      // before it is stored.
      PermissionEntry allow{"allow-" + dashed(command), {std::string(command)}, {}, {}};
      // Only the two kExtraCommands rows ever match, and both are for fs.
      for (const ExtraCommands& extra : kExtraCommands) {
        if (extra.manifest == table.manifest && extra.permission == allow.identifier) {
          allow.allowCommands.insert(allow.allowCommands.end(), extra.commands.begin(), extra.commands.end());
        }
      }
      addPermission(manifest, std::move(allow));
      addPermission(manifest, {"deny-" + dashed(command), {}, {std::string(command)}, {}});
    }
    // Extras are added after the command permissions and before the default group is built.
    if (table.manifest == "fs") addFsExtras(manifest);
    if (table.manifest == "opener") addOpenerExtras(manifest);

    PermissionGroup group{"default", "", {}};
    // A "*" default expands to every "allow-" permission of the row in table order; dialog gets
    // allow-ask, allow-confirm, allow-message, allow-open and allow-save.
    if (table.defaults == Names{"*"}) {
      for (std::string_view command : table.commands) group.members.push_back("allow-" + dashed(command));
    } else {
      group.members.assign(table.defaults.begin(), table.defaults.end());
    }
    // Every manifest built from a row gets a group named "default".
    manifest.defaultPermission = std::move(group);
    manifests.emplace(manifest.plugin, std::move(manifest));
  }
  return manifests;
}

}  // namespace tavrin
