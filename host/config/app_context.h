// What the configuration hands to the host at start-up. Built once by
// buildAppContext (on the context-builder thread), read-only afterwards and
// then readable from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/app_configuration.h"
#include "assets/asset_provider.h"
#include "config/package_summary.h"
#include "config/permission_manifest.h"
#include "config/resolved_authority.h"
#include "text/expected.h"

namespace tavrin {

// RGBA pixels, rows from top to bottom, 4 bytes per pixel.
struct WindowIcon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The 16 x 16 application icon (a constant of the program).
[[nodiscard]] WindowIcon defaultWindowIcon();

struct AppContext {
  AppConfiguration config;
  std::unique_ptr<AssetProvider> assets;
  std::optional<WindowIcon> defaultWindowIcon;
  std::optional<std::vector<std::uint8_t>> appIcon;  // none
  PackageSummary packageSummary;
  std::shared_ptr<const PermissionManifests> manifests;  // the same the authority holds
  ResolvedAuthority authority;
  std::optional<std::vector<std::string>> pluginScripts;  // none
};

// The allowed remote origins (URL patterns of remote pages that may call the
// granted commands too). Empty.
[[nodiscard]] std::vector<std::string> remoteOriginsSetting();

// Builds the whole context from constants; `assets` is moved into it. Fails
// ("unexpected error value: ...") when a built-in value does not parse;
// start-up stops then.
[[nodiscard]] Expected<AppContext> buildAppContext(EmbeddedAssets assets);

}  // namespace tavrin
