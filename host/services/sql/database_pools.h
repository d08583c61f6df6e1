// The "sql" service's state: open pools keyed by the connection string the page sent.
// Threading: every method may be called from any thread; a command on one pool does not
// wait for commands on another.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "text/expected.h"
#include "sql/connection_pool.h"

namespace tavrin::services::sql {

// Where "sqlite:<name>" files live; empty when the folder cannot be determined.
using ConfigDirSource = std::function<std::optional<std::filesystem::path>()>;

// The file that "sqlite:<name>" names, the folder made when missing.
Expected<std::filesystem::path> resolveDatabasePath(const ConfigDirSource& configDir,
                                                    const std::string& db);

class DatabasePools {
 public:
  DatabasePools(ConfigDirSource configDir, PoolOptions options = {})
      : configDir_(std::move(configDir)), options_(options) {}
  ~DatabasePools() { closeAll(); }

  Expected<std::string> load(const std::string& db);
  Expected<nlohmann::ordered_json> execute(const std::string& db, const std::string& query,
                                           const nlohmann::ordered_json& values);
  Expected<nlohmann::ordered_json> select(const std::string& db, const std::string& query,
                                          const nlohmann::ordered_json& values);
  // Without a name every pool closes.
  Expected<bool> close(const std::optional<std::string>& db);
  void closeAll();

 private:
  Expected<std::shared_ptr<ConnectionPool>> find(const std::string& db);

  ConfigDirSource configDir_;
  PoolOptions options_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<ConnectionPool>> pools_;
};

}  // namespace tavrin::services::sql
