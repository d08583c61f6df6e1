#include "bridge/json.h"

namespace tavrin {

std::string toJsonText(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tavrin
