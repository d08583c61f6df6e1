// The catalogue of permissions that exist per host service, with its named
// groups and default group. Reference data: built once, read-only after.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrin {

// null, boolean, number, text, list or map (keys ascending). The shapes in
// use are {name, cmd, args, sidecar} (shell), {path} (fs) and {url} (opener).
using ScopeValue = nlohmann::json;

struct ScopeLists {
  std::optional<std::vector<ScopeValue>> allow;
  std::optional<std::vector<ScopeValue>> deny;
};

struct PermissionEntry {
  std::string identifier;
  std::vector<std::string> allowCommands;
  std::vector<std::string> denyCommands;
  ScopeLists scope;
};

struct PermissionGroup {
  std::string identifier;
  std::string description;  // empty in every group
  // Identifiers of permissions or groups; one of another manifest is written
  // "<manifest>:<identifier>" ("core:window:default").
  std::vector<std::string> members;
};

struct PermissionManifest {
  std::string plugin;
  std::optional<PermissionGroup> defaultPermission;  // identifier "default"
  std::map<std::string, PermissionEntry, std::less<>> permissions;
  std::map<std::string, PermissionGroup, std::less<>> permissionGroups;
};

// Manifest name -> manifest, ordered by name.
using PermissionManifests = std::map<std::string, PermissionManifest, std::less<>>;

// The 15 manifests of the host's services, built from the catalogue tables.
[[nodiscard]] PermissionManifests buildPermissionManifests();

}  // namespace tavrin
