/*
 * Builds the services the host brings itself, as a vector in a fixed order. Most are named
 * services with no commands that only contribute a page script, or none. The webview service owns
 * a single command that toggles a view's devtools. The window and app services and the channel
 * service come from elsewhere. Each handle answers whether it took the invocation, so a command a
 * service does not own gets false.
 */
#include "app/core_services.h"

#include "bridge/channel_service.h"
#include "bridge/page_scripts.h"

namespace tavrin {

namespace {

// A service with a name and perhaps a page script, and no commands.
class QuietService final : public Service {
 public:
  QuietService(std::string name, std::string script) : name_(std::move(name)), script_(std::move(script)) {}
  std::string name() const override { return name_; }
  std::string pageScript() const override { return script_; }
  Expected<void> init(ServiceHost&, const Json&) override { return {}; }
  // Takes no command: every invocation answers false.
  bool handle(Invocation&) override { return false; }

 private:
  std::string name_;
  std::string script_;
};

class WebviewService final : public Service {
 public:
  std::string name() const override { return "webview"; }
  std::string pageScript() const override { return serviceScript(kDevtoolsHotkeyJs); }
  Expected<void> init(ServiceHost& host, const Json&) override {
    host_ = &host;
    return {};
  }
  bool handle(Invocation& call) override {
    // A name missing from the table gives a null entry and false. A found entry's member-function
    // pointer is then called on this object.
    static constexpr CommandEntry<Run> kCommands[] = {{"internal_toggle_devtools", &WebviewService::toggleDevtools}};
    const auto* command = findCommand(kCommands, call.command);
    if (!command) return false;
    (this->*command->handler)(call);
    return true;
  }

 private:
  using Run = void (WebviewService::*)(Invocation&);
  void toggleDevtools(Invocation& call) {
    WebView* view = host_->windows().findWebView(call.webviewLabel);
    // host_ is set only by init, so handle must not run before init. A label with no web view in
    // the registry is rejected; otherwise the view toggles and the call resolves with null.
    if (!view) return call.respond.reject("webview not found");
    view->toggleDevtools();
    call.respond.resolve(nullptr);
  }

  ServiceHost* host_ = nullptr;
};

}  // namespace

// The window and app services come from host/services.
void addWindowAndAppServices(std::vector<std::unique_ptr<Service>>& out, bool window);

std::vector<std::unique_ptr<Service>> coreServices() {
  std::vector<std::unique_ptr<Service>> out;
  out.push_back(std::make_unique<QuietService>("path", serviceScript(kPathTableJs)));
  out.push_back(std::make_unique<QuietService>("event", serviceScript(kEventListenersJs)));
  // Called once with true and once with false, around the webview service, so the order is window,
  // webview, then app.
  addWindowAndAppServices(out, true);
  out.push_back(std::make_unique<WebviewService>());
  addWindowAndAppServices(out, false);
  for (const char* name : {"resources", "image", "menu"}) out.push_back(std::make_unique<QuietService>(name, ""));
  out.push_back(std::make_unique<ChannelService>());
  return out;
}

}  // namespace tavrin
