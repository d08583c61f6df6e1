/*
 * Assembles the start-up context from built-in constants. It combines the configuration record, a
 * package summary parsed from the version constant, the permission manifests, and the authority
 * resolved from them with no remote origins.
 */
#include "config/app_context.h"

namespace tavrin {

namespace {

// Marks failures of values that are constants of the program, so such an error points to a bad
// built-in rather than to input.
Failure unexpected(const std::string& error) { return fail("unexpected error value: " + error); }

Expected<AppConfiguration> builtInConfiguration() {
  AppConfiguration config;
  config.productName = std::string(kProductName);
  config.version = std::string(kAppVersion);
  config.identifier = std::string(kAppIdentifier);
  config.windows = {mainWindowSettings()};

  // The dev URL is parsed at run time, so a malformed constant ends start-up with an error instead
  // of a crash.
  auto devUrl = parseUrl("http://localhost:1420/");
  if (!devUrl) return unexpected(devUrl.error());
  config.devServer = DevServerSettings{*devUrl, "../dist"};

  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
  return config;
}

Expected<PackageSummary> builtInPackageSummary() {
  auto version = parseSemanticVersion(kAppVersion);
  if (!version) return unexpected(version.error());
  // kAppVersion "0.1.1" parses to major 0, minor 1, patch 1.
  return PackageSummary{"tavrindesk", *version, "you", "Tavrin 手机自动化平台的桌面开发者工具", "tavrindesk"};
}

}  // namespace

std::vector<std::string> remoteOriginsSetting() { return {}; }

Expected<AppContext> buildAppContext(EmbeddedAssets assets) {
  auto config = builtInConfiguration();
  // Errors from the two builders already carry the prefix, so they are passed on unchanged.
  if (!config) return fail(config.error());
  auto summary = builtInPackageSummary();
  if (!summary) return fail(summary.error());
  // The manifests are shared: the same pointer goes to resolveAuthority and into the context.
  auto manifests = std::make_shared<const PermissionManifests>(buildPermissionManifests());
  auto authority = resolveAuthority(manifests, appCapability(remoteOriginsSetting()));
  if (!authority) return unexpected(authority.error());
  // Arguments follow AppContext's field order; the two nullopt slots are the app icon and the
  // plug-in scripts.
  return AppContext{std::move(*config),
                    std::make_unique<AssetProvider>(assets),
                    defaultWindowIcon(),
                    std::nullopt,
                    std::move(*summary),
                    manifests,
                    std::move(*authority),
                    std::nullopt};
}

}  // namespace tavrin
