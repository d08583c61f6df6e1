// The "sql" service: load, execute, select and close over DatabasePools.
#include <memory>

#include "bridge/args.h"
#include "common/answer.h"
#include "common/text.h"
#include "config/app_context.h"
#include "plugin_services.h"
#include "sql/database_pools.h"

namespace tavrin {
namespace {

using services::sql::DatabasePools;

class SqlService final : public Service {
 public:
  std::string name() const override { return "sql"; }

  Expected<void> init(ServiceHost& host, const Json&) override {
    host_ = &host;
    const std::string identifier = host.context().config.identifier;
    // No database is preloaded and no migrations run.
    pools_ = std::make_shared<DatabasePools>([identifier] { return appConfigDir(identifier, processEnv()); });
    return {};
  }

  bool handle(Invocation& call) override {
    const std::string& command = call.command;
    if (command != "load" && command != "execute" && command != "select" && command != "close") return false;
    // Statements wait for their connection's thread; that wait belongs on a worker.
    host_->workers().post([pools = pools_, call]() mutable { run(*pools, call); });
    return true;
  }

  void onExit() override {
    if (pools_) pools_->closeAll();
  }

 private:
  // The file name would end at the NUL: "sqlite:x.db\0evil" would open x.db.
  static std::string nulInName(const Invocation& call) {
    return argumentError(call.command, "db", services::nulRefusal("the database name"));
  }

  static void run(DatabasePools& pools, Invocation& call) {
    const Responder& respond = call.respond;
    if (call.command == "close") {
      auto db = optionalArg<std::string>(call, "db");
      if (!db) return respond.reject(db.error());
      if (*db && services::holdsNul(**db)) return respond.reject(nulInName(call));
      return services::answerJson(respond, pools.close(*db));
    }
    auto db = arg<std::string>(call, "db");
    if (!db) return respond.reject(db.error());
    if (services::holdsNul(*db)) return respond.reject(nulInName(call));
    if (call.command == "load") return services::answerJson(respond, pools.load(*db));
    auto query = arg<std::string>(call, "query");
    if (!query) return respond.reject(query.error());
    auto values = arg<Json>(call, "values");
    if (!values) return respond.reject(values.error());
    if (!values->is_array()) {
      return respond.reject(argumentError(call.command, "values", typeMismatch(*values, "a sequence")));
    }
    if (call.command == "execute") return services::answerJson(respond, pools.execute(*db, *query, *values));
    services::answerJson(respond, pools.select(*db, *query, *values));
  }

  ServiceHost* host_ = nullptr;
  std::shared_ptr<DatabasePools> pools_;
};

}  // namespace

std::unique_ptr<Service> makeSqlService() { return std::make_unique<SqlService>(); }

}  // namespace tavrin
