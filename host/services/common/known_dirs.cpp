/*
 * Works out the user's folders by XDG rules through an injected environment lookup, so tests can
 * supply their own. HOME comes first, and the password database is the fallback. Each XDG variable
 * that is unset, empty or relative falls back to a folder under home, or to nothing when there is
 * no home.
 */
#include "common/known_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tavrin::services {
namespace fs = std::filesystem;

EnvLookup processEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

namespace {

std::optional<fs::path> absoluteFrom(const EnvLookup& env, const std::string& name) {
  auto value = env(name);
  // An empty value is treated the same as an unset one.
  if (!value || value->empty()) return std::nullopt;
  fs::path p(*value);
  if (!p.is_absolute()) return std::nullopt;  // the XDG rules ignore relative values
  return p;
}

std::optional<fs::path> homeFolder(const EnvLookup& env) {
  if (auto home = absoluteFrom(env, "HOME")) return home;
  // Used when HOME is unusable. An empty pw_dir is treated as no home.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
    return fs::path(pw->pw_dir);
  }
  return std::nullopt;
}

std::optional<fs::path> xdgOrHome(const EnvLookup& env, const std::string& name,
                                  const std::optional<fs::path>& home, const char* fallback) {
  if (auto dir = absoluteFrom(env, name)) return dir;
  // For example, XDG_CONFIG_HOME="conf" with home "/home/u" gives "/home/u/.config".
  if (home) return *home / fallback;
  return std::nullopt;
}

}  // namespace

KnownDirs KnownDirs::fromEnvironment(const EnvLookup& env, std::string identifier) {
  KnownDirs dirs;
  dirs.home = homeFolder(env);
  dirs.config = xdgOrHome(env, "XDG_CONFIG_HOME", dirs.home, ".config");
  dirs.data = xdgOrHome(env, "XDG_DATA_HOME", dirs.home, ".local/share");
  dirs.cache = xdgOrHome(env, "XDG_CACHE_HOME", dirs.home, ".cache");
  // The runtime folder has no fallback and stays empty when the variable is unusable.
  dirs.runtime = absoluteFrom(env, "XDG_RUNTIME_DIR");
  // The temp folder always has a value: "/tmp" when TMPDIR is unset, empty or relative.
  dirs.temp = absoluteFrom(env, "TMPDIR").value_or(fs::path("/tmp"));
  dirs.identifier = std::move(identifier);
  return dirs;
}

std::optional<fs::path> KnownDirs::appConfig() const {
  if (!config) return std::nullopt;
  return *config / identifier;
}

}  // namespace tavrin::services
