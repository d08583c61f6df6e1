// The "sql" service: load, execute, select and close over DatabasePools.
#include <memory>

#include "bridge/args.h"
#include "common/answer.h"
#include "text/system_text.h"
#include "config/app_context.h"
#include "plugin_services.h"
#include "sql/database_pools.h"

namespace tavrin {
namespace {

using services::sql::DatabasePools;

// Each command runs on a host worker thread against one DatabasePools shared with the posted work.
class SqlService final : public Service {
 public:
  std::string name() const override { return "sql"; }

  Expected<void> init(ServiceHost& host, const Json&) override {
    host_ = &host;
    // The identifier is copied, so the folder lambda does not refer back to host or its context.
    const std::string identifier = host.context().config.identifier;
    // No database is preloaded and no migrations run.
    pools_ = std::make_shared<DatabasePools>([identifier] { return appConfigDir(identifier, processEnv()); });
    return {};
  }

  bool handle(Invocation& call) override {
    static constexpr CommandEntry<Run> kCommands[] = {{"load", &SqlService::load},
                                                     {"execute", &SqlService::execute},
                                                     {"select", &SqlService::select},
                                                     {"close", &SqlService::close}};
    // A command missing from kCommands returns false and sends no answer.
    const auto* command = findCommand(kCommands, call.command);
    if (!command) return false;
    // Statements wait for their connection's thread; that wait belongs on a worker.
    host_->workers().post([pools = pools_, call = std::move(call), run = command->handler]() mutable { run(*pools, call); });
    // The posted task holds its own copy of pools_ and the moved call, so it does not depend on
    // this object; true means the answer comes later through call.respond.
    return true;
  }

  void onExit() override {
    // closeAll empties the map, so any command still queued afterwards answers "database <db> not
    // loaded".
    if (pools_) pools_->closeAll();
  }

 private:
  // Static: the work holds the pools, not the service.
  using Run = void (*)(DatabasePools& pools, Invocation& call);

  // The file name would end at the NUL: "sqlite:x.db\0evil" would open x.db.
  static std::string nulInName(const Invocation& call) {
    return argumentError(call.command, "db", nulRefusal("the database name"));
  }

  // Errors from arg pass through unchanged, and a name holding a NUL is refused before it reaches
  // any path.
  static Expected<std::string> databaseArg(const Invocation& call) {
    auto db = arg<std::string>(call, "db");
    if (!db) return db;
    if (holdsNul(*db)) return fail(nulInName(call));
    return db;
  }

  struct Statement {
    std::string db;
    std::string query;
    Json values;
  };
  // The arguments of execute and select.
  static Expected<Statement> statementArgs(const Invocation& call) {
    auto db = databaseArg(call);
    if (!db) return fail(db.error());
    auto query = arg<std::string>(call, "query");
    if (!query) return fail(query.error());
    auto values = arg<Json>(call, "values");
    if (!values) return fail(values.error());
    // Values bind by position, so only a JSON array is accepted; an object such as {"a":1} fails
    // with a typeMismatch against "a sequence".
    if (!values->is_array()) return fail(argumentError(call.command, "values", typeMismatch(*values, "a sequence")));
    return Statement{std::move(*db), std::move(*query), std::move(*values)};
  }

  static void load(DatabasePools& pools, Invocation& call) {
    auto db = databaseArg(call);
    // Argument errors reject directly, while pool results, success or failure, go through
    // answerJson.
    if (!db) return call.respond.reject(db.error());
    // On success the answer is the db string itself.
    services::answerJson(call.respond, pools.load(*db));
  }

  static void execute(DatabasePools& pools, Invocation& call) {
    auto statement = statementArgs(call);
    if (!statement) return call.respond.reject(statement.error());
    services::answerJson(call.respond, pools.execute(statement->db, statement->query, statement->values));
  }

  static void select(DatabasePools& pools, Invocation& call) {
    auto statement = statementArgs(call);
    if (!statement) return call.respond.reject(statement.error());
    services::answerJson(call.respond, pools.select(statement->db, statement->query, statement->values));
  }

  static void close(DatabasePools& pools, Invocation& call) {
    // An absent db leaves *db empty, which closes every pool; the NUL check applies only when a
    // name is given.
    auto db = optionalArg<std::string>(call, "db");
    if (!db) return call.respond.reject(db.error());
    if (*db && holdsNul(**db)) return call.respond.reject(nulInName(call));
    services::answerJson(call.respond, pools.close(*db));
  }

  ServiceHost* host_ = nullptr;
  // Shared with each posted task, which keeps its own reference to it.
  std::shared_ptr<DatabasePools> pools_;
};

}  // namespace

std::unique_ptr<Service> makeSqlService() { return std::make_unique<SqlService>(); }

}  // namespace tavrin
