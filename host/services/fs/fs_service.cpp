// The "fs" service: the nine file commands with their path checks.
#include <memory>

#include "bridge/args.h"
#include "text/utf8_text.h"
#include "common/answer.h"
#include "common/known_dirs.h"
#include "common/scope_values.h"
#include "config/app_context.h"
#include "fs/base_dirs.h"
#include "fs/file_commands.h"
#include "fs/fs_scope.h"
#include "fs/path_input.h"
#include "plugin_services.h"

namespace tavrin {
namespace {

namespace fsx = services::files;

// Holds the shared scope, the host and the known folders. handle posts each recognised command to
// a worker, where the matching member reads arguments, checks paths and answers through
// call.respond.
class FsService final : public Service {
 public:
  explicit FsService(std::shared_ptr<fsx::FsScope> scope) : scope_(std::move(scope)) {}

  std::string name() const override { return "fs"; }

  // When a global "fs" scope exists, its path patterns replace the scope's lists. dirs_ is built
  // from the process environment and the app identifier, and base directories depend on it.
  Expected<void> init(ServiceHost& host, const Json&) override {
    host_ = &host;
    const auto& context = host.context();
    if (const ScopeLists* global = context.authority.globalScope("fs")) {
      scope_->setPatterns(services::scopeTexts(global->allow, "path"), services::scopeTexts(global->deny, "path"));
    }
    dirs_ = services::KnownDirs::fromEnvironment(services::processEnvironment(), context.config.identifier);
    return {};
  }

  bool handle(Invocation& call) override {
    // The two read commands share readFile and the two write commands share write, so the text
    // variants behave the same here.
    static constexpr CommandEntry<Run> kCommands[] = {
        {"read_file", &FsService::readFile},  {"read_text_file", &FsService::readFile},
        {"write_file", &FsService::write},    {"write_text_file", &FsService::write},
        {"mkdir", &FsService::makeDirectory}, {"exists", &FsService::exists},
        {"remove", &FsService::remove},       {"read_dir", &FsService::readDirectory},
        {"copy_file", &FsService::copyFile}};
    const auto* command = findCommand(kCommands, call.command);
    // Returning false tells the host that this service does not handle the command.
    if (!command) return false;
    // The invocation is moved into the task so it outlives handle. The task calls the member
    // through this, so the service must live until posted work has run.
    host_->workers().post([this, call = std::move(call), run = command->handler]() mutable { (this->*run)(call); });
    return true;
  }

 private:
  using Run = void (FsService::*)(Invocation&);

  // The argument `name` as a checked path: resolved, then held against the scope.
  Expected<std::filesystem::path> pathArg(const Invocation& call, const char* name, const Json& options) {
    auto text = arg<std::string>(call, name);
    if (!text) return fail(text.error());
    // Only the baseDir type error and resolution errors go through wrapArgError. Errors from
    // baseDirectory and from the scope pass through as they are.
    return checkedPath(*text, options, [&](const std::string& why) { return argumentError(call.command, name, why); });
  }

  template <class Wrap>
  Expected<std::filesystem::path> checkedPath(const std::string& text, const Json& options, Wrap wrapArgError) {
    std::optional<std::filesystem::path> baseDir;
    // An absent or null baseDir means no base. An integer picks a folder through baseDirectory;
    // for example 21 gives the home folder.
    if (options.is_object() && options.contains("baseDir") && !options["baseDir"].is_null()) {
      const Json& id = options["baseDir"];
      if (!id.is_number_integer()) return fail(wrapArgError("baseDir must be a base directory number"));
      auto dir = fsx::baseDirectory(id.get<int>(), dirs_);
      if (!dir) return fail(dir.error());
      baseDir = dir.value();
    }
    auto path = fsx::resolvePath(text, baseDir);
    if (!path) return fail(wrapArgError(path.error()));
    // The scope judges the resolved path with the base already joined, so a relative name is
    // checked where it lands.
    if (auto allowed = scope_->check(path.value()); !allowed) return fail(allowed.error());
    return path;
  }

  static Expected<Json> optionsOf(const Invocation& call) {
    using K = OptionMember::Kind;
    // Lists the option members and their kinds, which optionsArg checks the incoming options
    // against.
    return optionsArg(call, "options", {{"baseDir", K::Integer}, {"recursive", K::Boolean}});
  }

  static bool flag(const Json& options, const char* key) {
    // True only for a boolean true. A missing key, another type or non-object options all give
    // false.
    return options.is_object() && options.contains(key) && options[key].is_boolean() && options[key].get<bool>();
  }

  // The checked options and path of the commands on one path.
  struct Target {
    Json options;
    std::filesystem::path path;
  };
  Expected<Target> targetOf(const Invocation& call) {
    auto options = optionsOf(call);
    if (!options) return fail(options.error());
    auto path = pathArg(call, "path", *options);
    if (!path) return fail(path.error());
    return Target{std::move(*options), std::move(*path)};
  }

  // read_file and read_text_file.
  void readFile(Invocation& call) {
    auto target = targetOf(call);
    if (!target) return call.respond.reject(target.error());
    auto bytes = fsx::readFile(target->path);
    if (!bytes) return call.respond.reject(bytes.error());
    call.respond.resolveBytes(Bytes(bytes->begin(), bytes->end()));
  }

  void makeDirectory(Invocation& call) {
    auto target = targetOf(call);
    if (!target) return call.respond.reject(target.error());
    services::answerNull(call.respond, fsx::makeDirectory(target->path, flag(target->options, "recursive")));
  }

  void exists(Invocation& call) {
    auto target = targetOf(call);
    if (!target) return call.respond.reject(target.error());
    call.respond.resolve(fsx::pathExists(target->path));
  }

  void remove(Invocation& call) {
    auto target = targetOf(call);
    if (!target) return call.respond.reject(target.error());
    services::answerNull(call.respond, fsx::removePath(target->path, flag(target->options, "recursive")));
  }

  void readDirectory(Invocation& call) {
    auto target = targetOf(call);
    if (!target) return call.respond.reject(target.error());
    services::answerJson(call.respond, fsx::readDirectory(target->path));
  }

  void copyFile(Invocation& call) {
    auto options = optionsOf(call);
    if (!options) return call.respond.reject(options.error());
    // Both paths are read with the same options, so one baseDir applies to fromPath and toPath
    // alike.
    auto from = pathArg(call, "fromPath", *options);
    if (!from) return call.respond.reject(from.error());
    auto to = pathArg(call, "toPath", *options);
    if (!to) return call.respond.reject(to.error());
    services::answerNull(call.respond, fsx::copyFile(from.value(), to.value()));
  }

  // write_file and write_text_file: the bytes are the body, the path and options headers.
  void write(Invocation& call) {
    const Responder& respond = call.respond;
    std::string bytes;
    // A raw body is used as the bytes. Otherwise the payload must be JSON and is read as an array
    // of byte values.
    if (const auto* raw = std::get_if<Bytes>(&call.payload)) {
      bytes.assign(raw->begin(), raw->end());
    } else {
      auto fromJson = fsx::bytesFromJsonBody(std::get<Json>(call.payload));
      if (!fromJson) return respond.reject(fromJson.error());
      bytes = std::move(fromJson.value());
    }
    auto header = call.headers.find("path");
    if (header == call.headers.end()) return respond.reject("missing file path");
    // The header is percent-decoded to bytes, and those bytes are refused unless they form valid
    // UTF-8.
    const std::string decoded = percentDecodeBytes(header->second);
    if (findUtf8Fault(decoded)) return respond.reject("path is not a valid UTF-8");
    Json options = nullptr;
    if (auto o = call.headers.find("options"); o != call.headers.end()) {
      // Options text that does not parse leaves options null, and writeFile then uses its
      // defaults.
      auto parsed = parseJsonText(o->second);
      if (parsed) {  // "undefined" and the like: no options
        using K = OptionMember::Kind;
        auto checked = checkedOptions(call, "options", *parsed,
                                      {{"baseDir", K::Integer}, {"append", K::Boolean}, {"create", K::Boolean},
                                       {"createNew", K::Boolean}, {"mode", K::Unsigned}});
        if (!checked) return respond.reject(checked.error());
        options = std::move(*checked);
      }
    }
    // The identity wrapper passes resolution errors through without argument-error wrapping.
    auto path = checkedPath(decoded, options, [](const std::string& why) { return why; });
    if (!path) return respond.reject(path.error());
    // fromJson reads append, create, createNew and mode from the checked options; null options
    // give all defaults.
    services::answerNull(respond, fsx::writeFile(path.value(), bytes, fsx::WriteOptions::fromJson(options)));
  }

  std::shared_ptr<fsx::FsScope> scope_;
  ServiceHost* host_ = nullptr;
  services::KnownDirs dirs_;
};

}  // namespace

// Both lists start empty, so check admits only picked paths until setPatterns runs.
std::shared_ptr<services::files::FsScope> makeFileScope() {
  return std::make_shared<services::files::FsScope>(std::vector<std::string>{}, std::vector<std::string>{});
}

std::unique_ptr<Service> makeFsService(std::shared_ptr<services::files::FsScope> scope) {
  return std::make_unique<FsService>(std::move(scope));
}

}  // namespace tavrin
