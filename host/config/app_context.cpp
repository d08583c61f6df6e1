#include "config/app_context.h"

#include <stdexcept>

namespace tavrin {

namespace {

[[noreturn]] void unexpected(const std::string& error) {
  throw std::runtime_error("unexpected error value: " + error);
}

AppConfiguration builtInConfiguration() {
  AppConfiguration config;
  config.productName = std::string(kProductName);
  config.version = std::string(kAppVersion);
  config.identifier = std::string(kAppIdentifier);
  config.windows = {mainWindowSettings()};

  std::string error;
  auto devUrl = parseUrl("http://localhost:1420/", &error);
  if (!devUrl) unexpected(error);
  config.devServer = DevServerSettings{*devUrl, "../dist"};

  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
  return config;
}

PackageSummary builtInPackageSummary() {
  std::string error;
  auto version = parseSemanticVersion(kAppVersion, &error);
  if (!version) unexpected(error);
  return PackageSummary{"tavrindesk", *version, "you", "Tavrin 手机自动化平台的桌面开发者工具", "tavrindesk"};
}

}  // namespace

std::vector<std::string> remoteOriginsSetting() { return {}; }

AppContext buildAppContext(EmbeddedAssets assets) {
  AppConfiguration config = builtInConfiguration();
  PackageSummary summary = builtInPackageSummary();
  auto manifests = std::make_shared<const PermissionManifests>(buildPermissionManifests());
  std::optional<ResolvedAuthority> authority;
  try {
    authority.emplace(resolveAuthority(manifests, appCapability(remoteOriginsSetting())));
  } catch (const std::runtime_error& e) {
    unexpected(e.what());
  }
  return AppContext{std::move(config),
                    std::make_unique<AssetProvider>(assets),
                    defaultWindowIcon(),
                    std::nullopt,
                    std::move(summary),
                    manifests,
                    std::move(*authority),
                    std::nullopt};
}

}  // namespace tavrin
