// The "window" service: what the custom title bar asks of its window, and the
// drag-region page script.
#include "bridge/args.h"
#include "bridge/page_scripts.h"
#include "plugin_services.h"

namespace tavrin {
namespace {

// Each command and what it does to the window; it answers through `respond`.
using WindowAction = void (*)(Invocation& call, Window& window);

void setFlag(Invocation& call, Window& window, void (Window::*set)(bool)) {
  auto value = arg<bool>(call, "value");
  if (!value) return call.respond.reject(value.error());
  (window.*set)(*value);
  call.respond.resolve(nullptr);
}

class WindowService final : public Service {
 public:
  std::string name() const override { return "window"; }
  std::string pageScript() const override { return serviceScript(kDragRegionJs); }
  Expected<void> init(ServiceHost& host, const Json&) override {
    host_ = &host;
    return {};
  }

  // Runs on the loop thread, where every window operation belongs.
  bool handle(Invocation& call) override {
    static constexpr CommandEntry<WindowAction> kCommands[] = {
        {"minimize", [](Invocation& c, Window& w) { w.minimize(); c.respond.resolve(nullptr); }},
        {"set_always_on_top", [](Invocation& c, Window& w) { setFlag(c, w, &Window::setAlwaysOnTop); }},
        {"is_fullscreen", [](Invocation& c, Window& w) { c.respond.resolve(w.isFullscreen()); }},
        {"set_fullscreen", [](Invocation& c, Window& w) { setFlag(c, w, &Window::setFullscreen); }},
        {"start_dragging", [](Invocation& c, Window& w) { w.startDragging(); c.respond.resolve(nullptr); }},
        {"internal_toggle_maximize",
         [](Invocation& c, Window& w) {
           if (w.isResizable()) {
             if (w.isMaximized()) w.unmaximize();
             else w.maximize();
           }
           c.respond.resolve(nullptr);
         }},
        // Answer first: the window, and with it the page, is about to go.
        {"close", [](Invocation& c, Window& w) { c.respond.resolve(nullptr); w.close(); }},
    };
    const auto* command = findCommand(kCommands, call.command);
    if (!command) return false;
    auto label = optionalArg<std::string>(call, "label");
    if (!label) {
      call.respond.reject(label.error());
      return true;
    }
    auto run = [this, call, action = command->handler, label = label->value_or(call.windowLabel)]() mutable {
      Window* window = host_->windows().find(label);
      if (!window) return call.respond.reject("window not found");
      action(call, *window);
    };
    if (host_->loop().onLoopThread()) {
      run();
    } else {
      host_->loop().post(std::move(run));
    }
    return true;
  }

 private:
  ServiceHost* host_ = nullptr;
};

}  // namespace

std::unique_ptr<Service> makeWindowService() { return std::make_unique<WindowService>(); }

}  // namespace tavrin
