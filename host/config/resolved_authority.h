// What the permission gate consults on every bridge request: per command key
// the grants (origin, window patterns, scope id), the command scopes and the
// per-service global scopes, resolved from the application's one capability
// against the manifests.
//
// Threads: built once before the window opens and never changed afterwards,
// so every lookup below may run on any thread without locking. Only the
// typed scope caches change; they are guarded by one mutex inside.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/glob_pattern.h"
#include "config/permission_manifest.h"
#include "text/expected.h"

namespace tavrin {

// "plugin:" + service + "|" + command.
using CommandKey = std::string;
[[nodiscard]] CommandKey commandKey(std::string_view service, std::string_view command);

enum class OriginKind { Local, Remote };

// Where a grant's caller may live: the embedded pages at the app origin
// (Local), or a remote page whose address matches `url`.
struct OriginContext {
  OriginKind kind = OriginKind::Local;
  std::optional<GlobPattern> url;  // Remote only
};

// The caller of one bridge request, as the permission gate sees it.
struct CommandCaller {
  OriginKind origin = OriginKind::Local;
  std::string url;      // the page's address (meaningful for Remote)
  std::string window;   // label of the calling window
  std::string webview;  // label of the calling web view
};

struct CommandGrant {
  OriginContext context;
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  std::optional<std::uint64_t> scopeId;

  // The origin context matches, and a window pattern matches the caller's
  // window or a web-view pattern its web view.
  [[nodiscard]] bool matches(const CommandCaller& caller) const;
};

using CommandGrants = std::map<CommandKey, std::vector<CommandGrant>, std::less<>>;

class ResolvedAuthority {
 public:
  ResolvedAuthority(std::shared_ptr<const PermissionManifests> manifests, CommandGrants allowed,
                    CommandGrants denied, std::map<std::uint64_t, ScopeLists> commandScopes,
                    std::map<std::string, ScopeLists, std::less<>> globalScopes);

  // Grants of a key; nullptr when the key has none.
  [[nodiscard]] const std::vector<CommandGrant>* allowedGrants(std::string_view key) const;
  [[nodiscard]] const std::vector<CommandGrant>* deniedGrants(std::string_view key) const;
  // The allowed grants of `key` that match `caller` (empty: refused).
  [[nodiscard]] std::vector<const CommandGrant*> matchingGrants(std::string_view key,
                                                                const CommandCaller& caller) const;
  [[nodiscard]] const ScopeLists* commandScope(std::uint64_t id) const;
  [[nodiscard]] const ScopeLists* globalScope(std::string_view service) const;
  [[nodiscard]] const PermissionManifest* manifest(std::string_view name) const;

  [[nodiscard]] const CommandGrants& allowedCommands() const { return allowed_; }
  [[nodiscard]] const CommandGrants& deniedCommands() const { return denied_; }
  [[nodiscard]] const std::map<std::uint64_t, ScopeLists>& commandScopes() const {
    return commandScopes_;
  }
  [[nodiscard]] const std::map<std::string, ScopeLists, std::less<>>& globalScopes() const {
    return globalScopes_;
  }
  [[nodiscard]] const PermissionManifests& manifests() const { return *manifests_; }

  // A service's typed form of a scope, made by `make` on first use (under the
  // lock) and cached. Nothing when the id / service has no scope. A later
  // call with another T for the same scope makes and stores it anew.
  template <class T>
  [[nodiscard]] std::shared_ptr<const T> typedCommandScope(
      std::uint64_t id, const std::function<T(const ScopeLists&)>& make) const {
    const ScopeLists* lists = commandScope(id);
    if (lists == nullptr) return nullptr;
    std::lock_guard lock(caches_->mutex);
    return typedLocked<T>(caches_->command[id], *lists, make);
  }
  template <class T>
  [[nodiscard]] std::shared_ptr<const T> typedGlobalScope(
      std::string_view service, const std::function<T(const ScopeLists&)>& make) const {
    const ScopeLists* lists = globalScope(service);
    if (lists == nullptr) return nullptr;
    std::lock_guard lock(caches_->mutex);
    return typedLocked<T>(caches_->global[std::string(service)], *lists, make);
  }

 private:
  struct Caches {
    std::mutex mutex;
    std::map<std::uint64_t, std::any> command;  // one slot per command-scope id
    std::map<std::string, std::any> global;
  };

  template <class T>
  static std::shared_ptr<const T> typedLocked(std::any& slot, const ScopeLists& lists,
                                              const std::function<T(const ScopeLists&)>& make) {
    if (auto* cached = std::any_cast<std::shared_ptr<const T>>(&slot)) return *cached;
    auto made = std::make_shared<const T>(make(lists));
    slot = made;
    return made;
  }

  std::shared_ptr<const PermissionManifests> manifests_;
  CommandGrants allowed_;
  CommandGrants denied_;
  std::map<std::uint64_t, ScopeLists> commandScopes_;
  std::map<std::string, ScopeLists, std::less<>> globalScopes_;
  std::unique_ptr<Caches> caches_;
};

// One permission of the capability: "<manifest>:<identifier>", with an
// optional scope of its own.
struct CapabilityPermission {
  std::string identifier;
  std::optional<ScopeLists> scope;
};

// The application's one capability.
struct AppCapability {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<std::string> remoteOrigins;
  std::vector<CapabilityPermission> permissions;
};

// The built-in capability: window "main", the local origin plus
// `remoteOrigins`, and the granted permissions.
[[nodiscard]] AppCapability appCapability(std::vector<std::string> remoteOrigins);

// Resolves `capability` against `manifests`. Fails when a permission is
// unknown or a window / origin pattern does not compile.
[[nodiscard]] Expected<ResolvedAuthority> resolveAuthority(std::shared_ptr<const PermissionManifests> manifests,
                                                           const AppCapability& capability);

}  // namespace tavrin
