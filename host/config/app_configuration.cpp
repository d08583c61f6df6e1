/*
 * Reads environment variables through a lookup function and derives the application's
 * configuration directory from them.
 */
#include "config/app_configuration.h"

#include <cstdlib>

namespace tavrin {

EnvLookup processEnv() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv runs on every lookup, so later changes to the environment are seen; the string copy
    // gives the name a terminating NUL.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::optional<std::filesystem::path> appConfigDir(std::string_view identifier, const EnvLookup& env) {
  // Relative values are ignored, as the XDG base-directory rules ask.
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) {
    return std::filesystem::path(*xdg) / identifier;
  }
  // Reached when XDG_CONFIG_HOME is unset or relative; HOME "/home/u" then gives
  // "/home/u/.config/com.tavrin.desk" for the built-in identifier.
  if (auto home = env("HOME"); home && std::filesystem::path(*home).is_absolute()) {
    return std::filesystem::path(*home) / ".config" / identifier;
  }
  return std::nullopt;
}

}  // namespace tavrin
