// The user's folders as the XDG base-directory rules name them.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tavrin::services {

using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

EnvLookup processEnvironment();

struct KnownDirs {
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> config;  // XDG_CONFIG_HOME or ~/.config
  std::optional<std::filesystem::path> data;    // XDG_DATA_HOME or ~/.local/share
  std::optional<std::filesystem::path> cache;   // XDG_CACHE_HOME or ~/.cache
  std::optional<std::filesystem::path> runtime; // XDG_RUNTIME_DIR
  std::filesystem::path temp;                   // TMPDIR or /tmp
  std::string identifier;                       // names the application's own folders

  static KnownDirs fromEnvironment(const EnvLookup& env, std::string identifier);

  // The application's configuration folder: config joined with the identifier.
  std::optional<std::filesystem::path> appConfig() const;
};

}  // namespace tavrin::services
