// The `options` of execute and spawn: working folder, environment, output encoding.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "text/expected.h"
#include "shell/text_decoder.h"

namespace tavrin::services::shell {

struct ProcessOptions {
  std::optional<std::string> cwd;
  enum class Env { Inherit, Clear, Add } envMode = Env::Inherit;
  std::map<std::string, std::string> env;  // added (Add) or the whole set (Clear + none)
  bool raw = false;
  std::optional<TextDecoder> decoder;  // none and not raw: output must be UTF-8
  bool sidecar = false;

  // "unknown encoding <label>" and shape errors; absent or null options mean defaults.
  static Expected<ProcessOptions> fromJson(const nlohmann::ordered_json& options);
};

// How output reaches the page: a text in the chosen encoding, UTF-8 (failing on
// invalid bytes with the UTF-8 error text) or an array of byte values.
Expected<nlohmann::ordered_json> outputValue(const ProcessOptions& options, std::string_view bytes);

}  // namespace tavrin::services::shell
