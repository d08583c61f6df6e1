/*
 * Checks one command against the resolved authority. A matching denial refuses it outright;
 * otherwise every matching grant allows it and adds its scope id, if it has one.
 */
#include "bridge/permission_gate.h"

namespace tavrin {

namespace {
// The manifest that would hold the application's own commands ("app" is a service).
constexpr std::string_view kAppManifest = "__app-commands__";
}  // namespace

GateResult PermissionGate::check(const GateQuery& query) const {
  CommandCaller caller;
  caller.origin = query.origin == CallerOrigin::Local ? OriginKind::Local : OriginKind::Remote;
  caller.url = query.url;
  caller.window = query.windowLabel;
  caller.webview = query.webviewLabel;

  // Denials are checked first, so one matching denial outweighs any number of grants and returns
  // the same default result as no grant at all.
  if (const auto* denied = authority_.deniedGrants(query.cmd))
    for (const auto& grant : *denied)
      if (grant.matches(caller)) return {};

  GateResult result;
  for (const CommandGrant* grant : authority_.matchingGrants(query.cmd, caller)) {
    result.allowed = true;
    if (grant->scopeId) result.scopeIds.push_back(*grant->scopeId);
  }
  return result;
}

bool PermissionGate::checksAppCommands() const { return authority_.manifest(kAppManifest) != nullptr; }

}  // namespace tavrin
