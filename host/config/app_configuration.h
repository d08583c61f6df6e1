// The built-in configuration record: identity, the one main window, and the
// security, development and packaging sections (the last two are kept as
// data; the running host reads only the web-view runtime mode).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "text/url.h"
#include "config/window_settings.h"

namespace tavrin {

inline constexpr std::string_view kProductName = "tavrindesk";
inline constexpr std::string_view kAppVersion = "0.1.1";
// Names the configuration directory (where "tavrin.db" lives): changing it
// moves the database.
inline constexpr std::string_view kAppIdentifier = "com.tavrin.desk";

struct SecuritySettings {
  std::optional<std::string> contentSecurityPolicy;  // none
};

struct DevServerSettings {
  Url devUrl;               // plain HTTP on the loopback host, port 1420
  std::string frontendDist;  // "../dist"
};

enum class WebviewInstallMode { DownloadBootstrapper, EmbedBootstrapper, OfflineInstaller, FixedRuntime, Skip };

struct WindowsBundleSettings {
  WebviewInstallMode webviewInstallMode = WebviewInstallMode::DownloadBootstrapper;
  bool silent = true;
  std::optional<std::string> fixedRuntimePath;  // none
};

// The executable's version resource (read by the system on the platform
// that has one; inert data here).
struct VersionResource {
  std::uint16_t language = 0x0000;
  std::uint16_t codePage = 0x04b0;
  std::string companyName = "tavrin";
  std::string fileDescription = "tavrindesk";
  std::string productName = "tavrindesk";
  std::string fileVersion = "0.1.0";
  std::string productVersion = "0.1.0";
  std::array<std::uint16_t, 4> fixedFileVersion{0, 1, 1, 0};
  std::array<std::uint16_t, 4> fixedProductVersion{0, 1, 1, 0};
};

struct IconResource {
  std::uint16_t groupId = 32512;
  std::vector<std::uint32_t> sizes{16, 32, 128, 256};  // 256 as PNG, the others as 32-bit bitmaps
};

struct BundleSettings {
  std::vector<std::string> icons;
  WindowsBundleSettings windows;
  std::unordered_map<std::string, std::string> linuxFiles;  // extra files to package: none
  std::unordered_map<std::string, std::string> macFiles;    // none
  VersionResource versionResource;
  IconResource iconResource;
  std::string commonControlsDependency = "6.0.0.0";
};

// Plug-in name -> that plug-in's settings. Empty: every service runs on its
// defaults.
using PluginSettings = std::unordered_map<std::string, nlohmann::json>;

struct AppConfiguration {
  std::optional<std::string> productName;
  std::optional<std::string> version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  DevServerSettings devServer;
  BundleSettings bundle;
  PluginSettings plugins;
};

// Reads one environment variable; nothing when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;
[[nodiscard]] EnvLookup processEnv();

// The application's configuration directory: the XDG config directory
// ($XDG_CONFIG_HOME when absolute, else $HOME/.config) joined with the
// identifier. Nothing when neither variable gives an absolute directory.
[[nodiscard]] std::optional<std::filesystem::path> appConfigDir(std::string_view identifier,
                                                                const EnvLookup& env);

}  // namespace tavrin
