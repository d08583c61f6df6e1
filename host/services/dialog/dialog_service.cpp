// The "dialog" service: the system's open and save dialogs, and message and
// confirm for the page's alert and confirm.
#include <filesystem>
#include <memory>

#include "bridge/args.h"
#include "bridge/page_scripts.h"
#include "text/utf8_text.h"
#include "dialog/dialog_request.h"
#include "fs/fs_scope.h"
#include "plugin_services.h"

namespace tavrin {
namespace {

namespace fsx = services::files;

// Runs each dialog command on the host's workers. Every path the user picks is passed to the
// shared FsScope before it is answered.
class DialogService final : public Service {
 public:
  explicit DialogService(std::shared_ptr<fsx::FsScope> scope) : scope_(std::move(scope)) {}

  std::string name() const override { return "dialog"; }
  std::string pageScript() const override { return serviceScript(kAlertConfirmJs); }
  Expected<void> init(ServiceHost& host, const Json&) override {
    // The host pointer is kept for handle(), which reads it, so init must come first.
    host_ = &host;
    return {};
  }

  bool handle(Invocation& call) override {
    // "ask" shares the confirm handler.
    static constexpr CommandEntry<Run> kCommands[] = {{"open", &DialogService::open},
                                                     {"save", &DialogService::save},
                                                     {"message", &DialogService::message},
                                                     {"confirm", &DialogService::confirm},
                                                     {"ask", &DialogService::confirm}};
    const auto* command = findCommand(kCommands, call.command);
    if (!command) return false;
    // The backend blocks until the user answers: never on the loop thread.
    host_->workers().post([this, call = std::move(call), run = command->handler]() mutable { (this->*run)(call); });
    return true;
  }

 private:
  using Run = void (DialogService::*)(Invocation&);

  // The open and save options with every member of the kind the dialog reads.
  static Expected<Json> dialogOptions(const Invocation& call) {
    using K = OptionMember::Kind;
    auto options = optionsArg(call, "options",
                              {{"title", K::Text}, {"defaultPath", K::Text}, {"directory", K::Boolean},
                               {"multiple", K::Boolean}, {"recursive", K::Boolean},
                               {"canCreateDirectories", K::Boolean}, {"filters", K::Array}});
    if (!options) return options;
    // Each filter is checked in turn. An absent `filters` or `extensions` reads as an empty array.
    for (const Json& filter : options->value("filters", Json::array())) {
      auto f = checkedOptions(call, "options", filter, {{"name", K::Text}, {"extensions", K::Array}});
      if (!f) return f;
      for (const Json& ext : f->value("extensions", Json::array()))
        if (!ext.is_string())
          return fail(argumentError(call.command, "options", typeMismatch(ext, "a string") + " for a filter extension"));
    }
    return options;
  }

  struct Question {
    std::string title;
    std::string text;
  };
  // The arguments of message, confirm and ask.
  static Expected<Question> questionOf(const Invocation& call) {
    auto message = arg<std::string>(call, "message");
    if (!message) return fail(message.error());
    auto title = optionalArg<std::string>(call, "title");
    if (!title) return fail(title.error());
    // A missing title becomes an empty text.
    return Question{title->value_or(""), std::move(*message)};
  }

  void message(Invocation& call) {
    auto question = questionOf(call);
    if (!question) return call.respond.reject(question.error());
    host_->dialogs().message(call.windowLabel, question->title, question->text);
    call.respond.resolve(nullptr);
  }

  // confirm and ask.
  void confirm(Invocation& call) {
    auto question = questionOf(call);
    if (!question) return call.respond.reject(question.error());
    // The page gets whatever answer the dialog backend's confirm returns.
    call.respond.resolve(host_->dialogs().confirm(call.windowLabel, question->title, question->text));
  }

  void open(Invocation& call) { chooseFiles(call, FileDialogRequest::Kind::Open); }
  void save(Invocation& call) { chooseFiles(call, FileDialogRequest::Kind::Save); }

  void chooseFiles(Invocation& call, FileDialogRequest::Kind kind) {
    const Responder& respond = call.respond;
    auto options = dialogOptions(call);
    if (!options) return respond.reject(options.error());
    const Json& given = *options;
    auto request = services::dialogs::fileDialogRequest(kind, given, call.windowLabel, [](const std::filesystem::path& p) {
      std::error_code ec;
      return std::filesystem::is_directory(p, ec);
    });
    auto chosen = host_->dialogs().chooseFiles(request);
    // A cancelled dialog, or one with nothing chosen, answers null and not an error.
    if (!chosen || chosen->empty()) return respond.resolve(nullptr);
    // `recursive` is read from the options here because the request does not carry it.
    const bool recursive = given.is_object() && given.contains("recursive") && given["recursive"].is_boolean() &&
                           given["recursive"].get<bool>();
    Json paths = Json::array();
    for (const auto& path : *chosen) {
      // A file dialog grants File, and a folder dialog grants FolderTree when `recursive` is true,
      // otherwise Folder.
      const auto pick = !request.directory ? fsx::FsScope::Pick::File
                        : recursive        ? fsx::FsScope::Pick::FolderTree
                                           : fsx::FsScope::Pick::Folder;
      scope_->allowPicked(path, pick);
      // Paths go to the page as UTF-8 through utf8Lossy.
      paths.push_back(utf8Lossy(path));
    }
    if (kind == FileDialogRequest::Kind::Open && request.multiple) return respond.resolve(std::move(paths));
    // A save dialog, or an open dialog without `multiple`, answers only the first path as a single
    // value.
    respond.resolve(std::move(paths[0]));
  }

  std::shared_ptr<fsx::FsScope> scope_;
  ServiceHost* host_ = nullptr;
};

}  // namespace

// Every dialog service made here grants picked paths in the scope it is given.
std::unique_ptr<Service> makeDialogService(std::shared_ptr<services::files::FsScope> scope) {
  return std::make_unique<DialogService>(std::move(scope));
}

}  // namespace tavrin
