/*
 * Maps connection strings such as "sqlite:test.db" to ConnectionPools on files under the folder
 * that configDir_ supplies. mutex_ guards only the map: pools are opened and closed outside it, so
 * a slow open or a close waiting for borrowers does not hold up commands on other pools. Commands
 * copy the pool's shared_ptr out of the map, so a pool stays alive while a call uses it even if
 * close removes it meanwhile.
 */
#include "sql/database_pools.h"

#include <system_error>
#include <vector>

#include "text/system_text.h"

namespace tavrin::services::sql {
namespace fs = std::filesystem;

Expected<fs::path> resolveDatabasePath(const ConfigDirSource& configDir, const std::string& db) {
  // "sqlite:test.db" has its colon at 6 and the prefix "sqlite"; "tavrin.db" has no colon and
  // "mysql:x" the wrong prefix, so both are refused.
  const auto colon = db.find(':');
  if (colon == std::string::npos || db.substr(0, colon) != "sqlite") {
    return fail("invalid connection url: " + db);
  }
  if (holdsNul(db)) return fail(nulRefusal("the database name"));
  auto dir = configDir();
  if (!dir) return fail("No App config path was found!");
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec || !fs::is_directory(*dir)) return fail("Couldn't create app config dir");
  // An absolute name replaces the folder entirely.
  return *dir / fs::path(db.substr(colon + 1));
}

Expected<std::string> DatabasePools::load(const std::string& db) {
  // The path is resolved, and the folder made, even for a name that is already loaded.
  auto file = resolveDatabasePath(configDir_, db);
  if (!file) return fail(file.error());
  {
    // A second load of an open database keeps its pool and the connections in use.
    std::lock_guard lock(mutex_);
    if (pools_.count(db)) return db;
  }
  // The open runs without the lock, so two loads of one name can both reach this point.
  auto pool = ConnectionPool::open(file.value().string(), options_);
  if (!pool) return fail(pool.error());
  std::shared_ptr<ConnectionPool> loser;
  {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = pools_.emplace(db, pool.value());
    if (!inserted) loser = pool.value();  // another load of the same name won the race
  }
  // The extra pool closes after the lock is released; every caller goes on using the one kept in
  // the map.
  if (loser) loser->close();
  return db;
}

Expected<std::shared_ptr<ConnectionPool>> DatabasePools::find(const std::string& db) {
  std::lock_guard lock(mutex_);
  auto it = pools_.find(db);
  if (it == pools_.end()) return fail("database " + db + " not loaded");
  return it->second;
}

Expected<nlohmann::ordered_json> DatabasePools::execute(const std::string& db, const std::string& query,
                                                        const nlohmann::ordered_json& values) {
  auto pool = find(db);
  if (!pool) return fail(pool.error());
  return pool.value()->execute(query, values);
}

Expected<nlohmann::ordered_json> DatabasePools::select(const std::string& db, const std::string& query,
                                                       const nlohmann::ordered_json& values) {
  auto pool = find(db);
  if (!pool) return fail(pool.error());
  return pool.value()->select(query, values);
}

Expected<bool> DatabasePools::close(const std::optional<std::string>& db) {
  std::vector<std::shared_ptr<ConnectionPool>> closing;
  {
    std::lock_guard lock(mutex_);
    if (db) {
      auto it = pools_.find(*db);
      if (it == pools_.end()) return fail("database " + *db + " not loaded");
      closing.push_back(it->second);
      pools_.erase(it);
    } else {
      for (auto& [name, pool] : pools_) closing.push_back(pool);
      pools_.clear();
    }
  }
  // ConnectionPool::close waits for lent connections, which is why it runs only after mutex_ is
  // released.
  for (auto& pool : closing) pool->close();
  return true;
}

// Without a name close always answers true, so the result is dropped.
void DatabasePools::closeAll() { (void)close(std::nullopt); }

}  // namespace tavrin::services::sql
