/*
 * Turns the application's one capability into the tables the permission gate reads. Each
 * capability permission is expanded through manifest groups down to concrete permission entries.
 * Each entry's allowed and denied commands become per-key grants, one per origin context. An
 * entry's scope becomes a numbered command scope shared by that entry's grants through scopeId,
 * or, when the entry names no commands, it is merged into its service's global scope.
 * resolveAuthority builds every table and hands them to the ResolvedAuthority constructor, whose
 * lookups then only read them and return pointers into the authority's own maps.
 */
#include "config/resolved_authority.h"

#include "config/shell_scope.h"
#include "text/url.h"

namespace tavrin {

// Example: service "window" and command "close" give "plugin:window|close"; resolveAuthority
// passes the service with any "core:" prefix already stripped.
CommandKey commandKey(std::string_view service, std::string_view command) {
  return "plugin:" + std::string(service) + "|" + std::string(command);
}

bool CommandGrant::matches(const CommandCaller& caller) const {
  // The origin kind must agree first. A Remote grant also needs a URL pattern that matches the
  // caller's page address, so a Remote grant without one never matches.
  if (context.kind != caller.origin) return false;
  if (context.kind == OriginKind::Remote && !(context.url && context.url->matches(caller.url))) return false;
  // Window and web-view patterns are alternatives: one match in either list is enough, and a grant
  // with both lists empty matches no caller.
  for (const GlobPattern& pattern : windows) {
    if (pattern.matches(caller.window)) return true;
  }
  for (const GlobPattern& pattern : webviews) {
    if (pattern.matches(caller.webview)) return true;
  }
  return false;
}

// Caches sits behind a unique_ptr because std::mutex cannot be moved; this keeps the authority
// movable, so it can be returned by value.
ResolvedAuthority::ResolvedAuthority(std::shared_ptr<const PermissionManifests> manifests, CommandGrants allowed,
                                     CommandGrants denied, std::map<std::uint64_t, ScopeLists> commandScopes,
                                     std::map<std::string, ScopeLists, std::less<>> globalScopes)
    : manifests_(std::move(manifests)),
      allowed_(std::move(allowed)),
      denied_(std::move(denied)),
      commandScopes_(std::move(commandScopes)),
      globalScopes_(std::move(globalScopes)),
      caches_(std::make_unique<Caches>()) {
  // Each command-scope id gets an empty cache slot up front. typedCommandScope only reaches a slot
  // after commandScope has found the id, so it always fills an existing entry.
  for (const auto& [id, lists] : commandScopes_) caches_->command.emplace(id, std::any{});
}

const std::vector<CommandGrant>* ResolvedAuthority::allowedGrants(std::string_view key) const {
  auto it = allowed_.find(key);
  return it == allowed_.end() ? nullptr : &it->second;
}

const std::vector<CommandGrant>* ResolvedAuthority::deniedGrants(std::string_view key) const {
  auto it = denied_.find(key);
  return it == denied_.end() ? nullptr : &it->second;
}

// Only the allowed table is searched; denied grants are not consulted here. The returned pointers
// point into allowed_ and stay valid as long as this authority.
std::vector<const CommandGrant*> ResolvedAuthority::matchingGrants(std::string_view key,
                                                                   const CommandCaller& caller) const {
  std::vector<const CommandGrant*> found;
  if (const auto* grants = allowedGrants(key)) {
    for (const CommandGrant& grant : *grants) {
      if (grant.matches(caller)) found.push_back(&grant);
    }
  }
  return found;
}

const ScopeLists* ResolvedAuthority::commandScope(std::uint64_t id) const {
  auto it = commandScopes_.find(id);
  return it == commandScopes_.end() ? nullptr : &it->second;
}

const ScopeLists* ResolvedAuthority::globalScope(std::string_view service) const {
  auto it = globalScopes_.find(service);
  return it == globalScopes_.end() ? nullptr : &it->second;
}

const PermissionManifest* ResolvedAuthority::manifest(std::string_view name) const {
  auto it = manifests_->find(name);
  return it == manifests_->end() ? nullptr : &it->second;
}

AppCapability appCapability(std::vector<std::string> remoteOrigins) {
  // The shell scope has a single allow entry: the program kExecPsProgram under the name
  // kExecPsName, with args set to true and sidecar to false.
  ScopeValue execPs{{"name", std::string(kExecPsName)},
                    {"cmd", std::string(kExecPsProgram)},
                    {"args", true},
                    {"sidecar", false}};
  ScopeLists shellScope{std::vector<ScopeValue>{execPs}, std::vector<ScopeValue>{}};
  ScopeLists everyPath{std::vector<ScopeValue>{ScopeValue{{"path", "**"}}}, std::vector<ScopeValue>{}};

  AppCapability capability;
  capability.windows = {"main"};
  capability.remoteOrigins = std::move(remoteOrigins);
  // An identifier with a second colon, such as "core:window:allow-close", names the manifest
  // "core:window". A listing with a scope appends that scope to every permission its identifier
  // expands to. An identifier listed twice is expanded twice, and its grants are appended twice.
  capability.permissions = {
      {"core:default", {}},
      {"core:window:allow-close", {}},
      {"core:window:allow-minimize", {}},
      {"core:window:allow-set-always-on-top", {}},
      {"core:window:allow-set-fullscreen", {}},
      {"core:window:allow-start-dragging", {}},
      {"core:webview:allow-create-webview-window", {}},
      {"opener:default", {}},
      {"shell:default", {}},
      {"shell:allow-open", {}},
      {"shell:allow-execute", {}},
      {"shell:allow-spawn", {}},
      {"shell:allow-kill", {}},
      {"shell:allow-stdin-write", {}},
      {"shell:allow-spawn", shellScope},
      {"shell:allow-execute", shellScope},
      {"dialog:default", {}},
      {"fs:default", {}},
      {"fs:read-all", {}},
      {"fs:write-all", {}},
      {"fs:allow-read", {}},
      {"fs:allow-stat", {}},
      {"fs:allow-write", {}},
      {"fs:scope", everyPath},
      {"sql:default", {}},
      {"sql:allow-load", {}},
      {"sql:allow-execute", {}},
  };
  return capability;
}

namespace {

// manifest views the key stored in the manifests map, so it stays valid while that map lives.
struct Expanded {
  std::string_view manifest;
  const PermissionEntry* entry;
};

// "<manifest>:<identifier>": the manifest name is everything before the last ":".
Expected<void> expand(const PermissionManifests& manifests, std::string_view reference, std::string_view within,
                      std::vector<Expanded>& out, int depth) {
  // Limits group nesting, so a group that reaches itself ends in an error instead of endless
  // recursion; the check fails at depth 17.
  if (depth > 16) return fail("permission group nesting too deep at " + std::string(reference));
  std::string_view manifestName = within;
  std::string_view identifier = reference;
  // Without a colon, the reference resolves inside `within`, which for a group member is the
  // group's own manifest. "core:window:default" splits into manifest "core:window" and identifier
  // "default".
  if (std::size_t colon = reference.rfind(':'); colon != std::string_view::npos) {
    manifestName = reference.substr(0, colon);
    identifier = reference.substr(colon + 1);
  }
  auto m = manifests.find(manifestName);
  if (m == manifests.end()) return fail("unknown permission manifest `" + std::string(manifestName) + "`");
  const PermissionManifest& manifest = m->second;

  const PermissionGroup* group = nullptr;
  // Groups are searched before plain permissions. "default" means the manifest's default group
  // when it has one, and a group's members are expanded recursively with the group's manifest as
  // context.
  if (identifier == "default" && manifest.defaultPermission) {
    group = &*manifest.defaultPermission;
  } else if (auto g = manifest.permissionGroups.find(identifier); g != manifest.permissionGroups.end()) {
    group = &g->second;
  }
  if (group != nullptr) {
    for (const std::string& member : group->members)
      if (auto expanded = expand(manifests, member, m->first, out, depth + 1); !expanded) return expanded;
    return {};
  }
  // Not a group: the identifier must name a permission entry of that manifest; otherwise the whole
  // resolution fails, quoting the reference.
  auto p = manifest.permissions.find(identifier);
  if (p == manifest.permissions.end()) return fail("unknown permission `" + std::string(reference) + "`");
  out.push_back({m->first, &p->second});
  return {};
}

std::string_view serviceOf(std::string_view manifest) {
  constexpr std::string_view core = "core:";
  // Strips a leading "core:", so "core:window" yields "window". A manifest named just "core" has
  // no colon after it and is returned unchanged.
  return manifest.substr(0, core.size()) == core ? manifest.substr(core.size()) : manifest;
}

// An absent source leaves `into` untouched. A present but empty source still makes `into` present,
// which hasValues then counts as a scope.
void appendAll(std::optional<std::vector<ScopeValue>>& into, const std::optional<std::vector<ScopeValue>>& from) {
  if (!from) return;
  if (!into) into.emplace();
  into->insert(into->end(), from->begin(), from->end());
}

// Stops at the first pattern that does not compile, prefixing its error with `what`.
Expected<std::vector<GlobPattern>> compileAll(const std::vector<std::string>& texts, const char* what) {
  std::vector<GlobPattern> patterns;
  for (const std::string& text : texts) {
    auto pattern = GlobPattern::compile(text);
    if (!pattern) return fail(std::string(what) + ": " + pattern.error());
    patterns.push_back(*pattern);
  }
  return patterns;
}

bool hasValues(const ScopeLists& lists) { return lists.allow.has_value() || lists.deny.has_value(); }

}  // namespace

Expected<ResolvedAuthority> resolveAuthority(std::shared_ptr<const PermissionManifests> manifests,
                                             const AppCapability& capability) {
  // Compiled once here, then copied into each grant.
  auto windowPatterns = compileAll(capability.windows, "window label pattern");
  if (!windowPatterns) return fail(windowPatterns.error());
  auto webviewPatterns = compileAll(capability.webviews, "web view label pattern");
  if (!webviewPatterns) return fail(webviewPatterns.error());
  const std::vector<GlobPattern>& windows = *windowPatterns;
  const std::vector<GlobPattern>& webviews = *webviewPatterns;
  // The local origin always comes first, followed by one remote context per origin text. Each text
  // must parse as a URL, yet the stored glob is compiled from the same raw text.
  std::vector<OriginContext> origins{OriginContext{OriginKind::Local, std::nullopt}};
  for (const std::string& text : capability.remoteOrigins) {
    if (auto url = parseUrl(text); !url) return fail("remote origin pattern: " + url.error());
    auto pattern = GlobPattern::compile(text);
    if (!pattern) return fail("remote origin pattern: " + pattern.error());
    origins.push_back(OriginContext{OriginKind::Remote, *pattern});
  }

  CommandGrants allowed;
  CommandGrants denied;
  std::map<std::uint64_t, ScopeLists> commandScopes;
  std::map<std::string, ScopeLists, std::less<>> globalScopes;
  std::uint64_t nextScopeId = 1;

  for (const CapabilityPermission& permission : capability.permissions) {
    std::vector<Expanded> entries;
    // Top-level expansion starts at depth 0 with no surrounding manifest; any unknown manifest or
    // permission aborts the whole resolution.
    if (auto expanded = expand(*manifests, permission.identifier, "", entries, 0); !expanded)
      return fail(expanded.error());
    for (const Expanded& item : entries) {
      const PermissionEntry& entry = *item.entry;
      // A copy, so the capability's own scope is appended without changing the manifest entry.
      ScopeLists scope = entry.scope;
      if (permission.scope) {
        appendAll(scope.allow, permission.scope->allow);
        appendAll(scope.deny, permission.scope->deny);
      }
      const bool hasCommands = !entry.commands.allow.empty() || !entry.commands.deny.empty();
      std::optional<std::uint64_t> scopeId;
      // An entry with commands gets its own numbered scope, starting at 1, shared by all its
      // grants through scopeId, and its deny list is made present even when empty. An entry
      // without commands merges into its service's global scope, and both lists there are made
      // present.
      if (hasValues(scope)) {
        if (hasCommands) {
          scopeId = nextScopeId++;
          if (!scope.deny) scope.deny.emplace();
          commandScopes.emplace(*scopeId, std::move(scope));
        } else {
          ScopeLists& global = globalScopes[std::string(serviceOf(item.manifest))];
          appendAll(global.allow, scope.allow);
          appendAll(global.deny, scope.deny);
          if (!global.allow) global.allow.emplace();
          if (!global.deny) global.deny.emplace();
        }
      }
      // Each command gets one grant per origin context, all with the same window and web-view
      // patterns and scope id. With two remote origins, a command yields three grants: Local
      // first, then each remote in capability order.
      auto grantsFor = [&](CommandGrants& table, const std::string& command) {
        auto& list = table[commandKey(serviceOf(item.manifest), command)];
        for (const OriginContext& origin : origins) list.push_back(CommandGrant{origin, windows, webviews, scopeId});
      };
      for (const std::string& command : entry.commands.allow) grantsFor(allowed, command);
      for (const std::string& command : entry.commands.deny) grantsFor(denied, command);
    }
  }
  // Ownership of the manifests passes to the authority, so manifest() lookups keep working after
  // the caller drops its own pointer.
  return ResolvedAuthority(std::move(manifests), std::move(allowed), std::move(denied), std::move(commandScopes),
                           std::move(globalScopes));
}

}  // namespace tavrin
