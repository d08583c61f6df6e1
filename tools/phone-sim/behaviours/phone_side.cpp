// "phone": the whole phone side at once. Each part takes its options from the
// member of its own name, e.g. {"login": {"order": "app-first"}, "screenshot": {...}};
// "restart" joins only when its member is given.
#include "phone_reply.hpp"

TAVRIN_SIM_BEHAVIOUR(phone) {
  using namespace tavrin::sim;
  for (const char* part : {"answer_all", "login", "device_info", "screenshot", "touch_keys", "node_tree", "ocr",
                           "shell", "auth"}) {
    const auto& all = behaviours();
    auto it = all.find(part);
    if (it == all.end()) throw std::logic_error(std::string("phone part missing: ") + part);
    it->second(registry, options.value(part, Json::object()));
  }
  // Off unless asked for: it acts on shell lines the other parts only report.
  if (options.contains("restart")) behaviours().at("restart")(registry, options.at("restart"));
}
