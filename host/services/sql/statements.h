// Running one statement on an open SQLite handle and turning its values into JSON.
// Threading: call on the thread that owns the handle.
#pragma once

#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <string>

#include "text/expected.h"

namespace tavrin::services::sql {

using Row = nlohmann::ordered_json;

// [rows changed by this statement, the connection's last inserted row id]
Expected<nlohmann::ordered_json> executeStatement(sqlite3* db, const std::string& query,
                                                  const nlohmann::ordered_json& values);

// One object per row, members in column order.
Expected<nlohmann::ordered_json> selectRows(sqlite3* db, const std::string& query,
                                            const nlohmann::ordered_json& values);

// A value by the storage class SQLite reports for it.
nlohmann::ordered_json columnToJson(sqlite3_stmt* stmt, int column);

std::string databaseError(sqlite3* db);

}  // namespace tavrin::services::sql
