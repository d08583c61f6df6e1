// The JSON type of the bridge: members keep their order (SQL rows rely on it).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tavrin {

using Json = nlohmann::ordered_json;

// JSON text of a value; invalid UTF-8 in texts becomes U+FFFD, never a throw.
std::string toJsonText(const Json& value);

}  // namespace tavrin
