// The "window" service: what the custom title bar asks of its window, and the
// drag-region page script.
#include "bridge/args.h"
#include "plugin_services.h"

namespace tavrin {
namespace {

// A left press on an element that itself carries the attribute (any value but
// "false") moves the window; a double press maximises or restores it.
constexpr const char* kDragRegionScript = R"js((function () {
  const bridge = window.__TAVRIN_BRIDGE__
  if (!bridge) return
  const attribute = 'data-tavrin-drag-region'
  document.addEventListener('mousedown', function (e) {
    const target = e.target
    if (!target || typeof target.getAttribute !== 'function') return
    const value = target.getAttribute(attribute)
    if (value === null || value === 'false') return
    if (e.button !== 0 || (e.detail !== 1 && e.detail !== 2)) return
    e.preventDefault()
    e.stopImmediatePropagation()
    bridge.invoke(e.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging')
  })
})();
)js";

class WindowService final : public Service {
 public:
  std::string name() const override { return "window"; }
  std::string pageScript() const override { return kDragRegionScript; }
  std::string init(ServiceHost& host, const Json&) override {
    host_ = &host;
    return {};
  }

  // Runs on the loop thread, where every window operation belongs.
  bool handle(Invocation& call) override {
    const std::string& c = call.command;
    if (c != "minimize" && c != "set_always_on_top" && c != "is_fullscreen" && c != "set_fullscreen" &&
        c != "close" && c != "start_dragging" && c != "internal_toggle_maximize") {
      return false;
    }
    auto label = optionalArg<std::string>(call, "label");
    if (!label) {
      call.respond.reject(label.error());
      return true;
    }
    auto run = [this, call, label = label->value_or(call.windowLabel)]() mutable { apply(call, label); };
    if (host_->loop().onLoopThread()) {
      run();
    } else {
      host_->loop().post(std::move(run));
    }
    return true;
  }

 private:
  void apply(Invocation& call, const std::string& label) {
    const Responder& respond = call.respond;
    Window* window = host_->windows().find(label);
    if (!window) return respond.reject("window not found");
    const std::string& c = call.command;
    if (c == "is_fullscreen") return respond.resolve(window->isFullscreen());
    if (c == "set_always_on_top" || c == "set_fullscreen") {
      auto value = arg<bool>(call, "value");
      if (!value) return respond.reject(value.error());
      if (c == "set_always_on_top") {
        window->setAlwaysOnTop(*value);
      } else {
        window->setFullscreen(*value);
      }
    } else if (c == "minimize") {
      window->minimize();
    } else if (c == "start_dragging") {
      window->startDragging();
    } else if (c == "internal_toggle_maximize") {
      if (window->isResizable()) {
        if (window->isMaximized()) {
          window->unmaximize();
        } else {
          window->maximize();
        }
      }
    } else if (c == "close") {
      // Answer first: the window, and with it the page, is about to go.
      respond.resolve(nullptr);
      window->close();
      return;
    }
    respond.resolve(nullptr);
  }

  ServiceHost* host_ = nullptr;
};

}  // namespace

std::unique_ptr<Service> makeWindowService() { return std::make_unique<WindowService>(); }

}  // namespace tavrin
