/*
 * Prepares exactly one SQL statement, binds a JSON array to its positional parameters and steps
 * it. executeStatement drops the rows and reports change counts, while selectRows turns each row
 * into a JSON object. Both go through prepareBound, which refuses embedded NULs and any second
 * statement. Text holding no statement counts as success with nothing to step. columnToJson maps
 * each value by its storage class, and the Statement deleter finalizes on every return path, early
 * errors included.
 */
#include "sql/statements.h"

#include <cmath>
#include <memory>

#include "text/utf8_text.h"

namespace tavrin::services::sql {
namespace {

struct StatementCloser {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// Prepares `query`, which must hold exactly one statement; the rest may only be
// blanks, comments and semicolons. A null statement means the text held none.
Expected<Statement> prepareSingle(sqlite3* db, const std::string& query) {
  // SQLite ends the text at a NUL; what follows would be neither run nor refused.
  if (const auto nul = query.find('\0'); nul != std::string::npos)
    return fail("the query holds a NUL character at byte " + std::to_string(nul) + "; SQL text cannot carry one");
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, query.c_str(), static_cast<int>(query.size()), &raw, &tail) !=
      SQLITE_OK) {
    return fail(databaseError(db));
  }
  Statement stmt(raw);
  const char* end = query.c_str() + query.size();
  // SQLite reports where the first statement stopped; each further prepare must yield no
  // statement, so blanks, comments and lone semicolons pass while a second statement or unparsable
  // text is refused. Example: "SELECT 1; SELECT 2" leaves tail at " SELECT 2", which prepares a
  // statement and fails.
  while (tail && tail < end) {
    sqlite3_stmt* extra = nullptr;
    const char* nextTail = nullptr;
    const int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &extra, &nextTail);
    if (rc != SQLITE_OK || extra) {
      sqlite3_finalize(extra);
      return fail("error returned from database: (code: 1) only one statement per call is "
                  "supported; remainder: " + std::string(tail, end));
    }
    if (!nextTail || nextTail <= tail) break;  // nothing more SQLite can read
    tail = nextTail;
  }
  return stmt;
}

Expected<void> bindValues(sqlite3* db, sqlite3_stmt* stmt, const nlohmann::ordered_json& values) {
  if (!values.is_array()) return fail("values must be an array");
  // SQLite parameter indexes start at 1, so element 0 binds ?1; an element past the statement's
  // last parameter makes the bind return an error, reported through databaseError.
  int index = 1;
  for (const auto& value : values) {
    int rc = SQLITE_OK;
    if (value.is_null()) {
      rc = sqlite3_bind_null(stmt, index);
    } else if (value.is_string()) {
      const auto& text = value.get_ref<const std::string&>();
      // SQLITE_TRANSIENT makes SQLite copy the bytes, since they are only borrowed from the JSON
      // value.
      rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
    } else if (value.is_number()) {
      // Every number binds as a double; the column's affinity decides how it is stored.
      rc = sqlite3_bind_double(stmt, index, value.get<double>());
    } else {
      // Booleans, arrays and objects bind as their JSON text, so true binds as the string "true"
      // and [1] as "[1]".
      const std::string text = value.dump();
      rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) return fail(databaseError(db));
    ++index;
  }
  return {};
}

Expected<Statement> prepareBound(sqlite3* db, const std::string& query, const nlohmann::ordered_json& values) {
  auto stmt = prepareSingle(db, query);
  if (!stmt) return stmt;
  // With no statement there is nothing to bind, so values is not checked at all, not even for
  // being an array.
  if (stmt.value()) {
    if (auto bound = bindValues(db, stmt.value().get(), values); !bound) return fail(bound.error());
  }
  return stmt;
}

}  // namespace

std::string databaseError(sqlite3* db) {
  return "error returned from database: (code: " + std::to_string(sqlite3_extended_errcode(db)) +
         ") " + sqlite3_errmsg(db);
}

Expected<nlohmann::ordered_json> executeStatement(sqlite3* db, const std::string& query,
                                                  const nlohmann::ordered_json& values) {
  const sqlite3_int64 before = sqlite3_total_changes64(db);
  auto stmt = prepareBound(db, query, values);
  if (!stmt) return fail(stmt.error());
  if (stmt.value()) {
    int rc;
    // Rows the statement yields are stepped past and dropped; only the final result code matters.
    while ((rc = sqlite3_step(stmt.value().get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return fail(databaseError(db));
  }
  // The difference counts this statement's own changes only (CREATE and SELECT: 0).
  const auto changed = static_cast<std::uint64_t>(sqlite3_total_changes64(db) - before);
  // The row id belongs to the connection, so a statement that inserts nothing still reports the
  // last insert made earlier on this handle. Example: on a fresh handle CREATE TABLE gives [0,0],
  // then a one-row INSERT gives [1,1].
  return nlohmann::ordered_json::array({changed, static_cast<std::int64_t>(sqlite3_last_insert_rowid(db))});
}

Expected<nlohmann::ordered_json> selectRows(sqlite3* db, const std::string& query,
                                            const nlohmann::ordered_json& values) {
  auto stmt = prepareBound(db, query, values);
  if (!stmt) return fail(stmt.error());
  auto rows = nlohmann::ordered_json::array();
  sqlite3_stmt* s = stmt.value().get();
  // Text with no statement gives an empty array of rows.
  if (!s) return rows;
  const int columns = sqlite3_column_count(s);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    Row row = Row::object();
    for (int c = 0; c < columns; ++c) {
      const char* name = sqlite3_column_name(s, c);
      // A repeated name keeps the first position and takes the later value.
      row[name ? name : ""] = columnToJson(s, c);
    }
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) return fail(databaseError(db));
  return rows;
}

nlohmann::ordered_json columnToJson(sqlite3_stmt* stmt, int column) {
  // The storage class is read before any conversion call can change it.
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT: {
      const double v = sqlite3_column_double(stmt, column);
      // NaN and infinities have no JSON form, so they become null.
      if (!std::isfinite(v)) return nullptr;
      return v;
    }
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      const int size = sqlite3_column_bytes(stmt, column);
      std::string_view bytes(text ? text : "", static_cast<std::size_t>(size));
      // When findUtf8Fault reports anything for these bytes, the value becomes null instead of a
      // string.
      if (findUtf8Fault(bytes)) return nullptr;
      return std::string(bytes);
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
      const int size = sqlite3_column_bytes(stmt, column);
      auto bytes = nlohmann::ordered_json::array();
      // A blob becomes an array of byte values from 0 to 255; for example x'0aff' gives [10,255].
      for (int i = 0; i < size; ++i) bytes.push_back(static_cast<int>(data[i]));
      return bytes;
    }
    // SQLITE_NULL, and any other type code, maps to JSON null.
    default:
      return nullptr;
  }
}

}  // namespace tavrin::services::sql
