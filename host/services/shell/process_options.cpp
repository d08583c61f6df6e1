/*
 * Turns the JSON `options` of execute and spawn into ProcessOptions, refusing wrong shapes and NUL
 * bytes with a failure text, and turns a program's output bytes into the JSON value the page
 * receives. fromJson sets the encoding choice that outputValue later reads, and outputValue checks
 * it in a fixed order: raw first, then a decoder, otherwise strict UTF-8.
 */
#include "shell/process_options.h"

#include "text/system_text.h"
#include "text/utf8_text.h"

namespace tavrin::services::shell {

Expected<ProcessOptions> ProcessOptions::fromJson(const nlohmann::ordered_json& options) {
  ProcessOptions o;
  // Null options keep every default: inherited environment, no working folder, UTF-8 output.
  if (options.is_null()) return o;
  if (!options.is_object()) return fail("options must be an object");
  if (auto it = options.find("cwd"); it != options.end() && !it->is_null()) {
    if (!it->is_string()) return fail("options.cwd must be a string");
    o.cwd = it->get<std::string>();
    if (holdsNul(*o.cwd)) return fail(nulRefusal("options.cwd"));
  }
  if (auto it = options.find("env"); it != options.end()) {
    // An explicit null env clears the environment entirely, unlike an absent key, which inherits
    // it.
    if (it->is_null()) {
      o.envMode = Env::Clear;
    } else if (it->is_object()) {
      o.envMode = Env::Add;
      for (const auto& [key, value] : it->items()) {
        if (!value.is_string()) return fail("options.env." + key + " must be a string");
        // "A=B" as a name would set A; a NUL would end the entry early.
        if (key.empty() || key.find('=') != std::string::npos || holdsNul(key))
          return fail("options.env holds a variable name that is empty or contains \"=\" or a NUL byte");
        auto text = value.get<std::string>();
        if (holdsNul(text)) return fail(nulRefusal("options.env." + key));
        o.env[key] = std::move(text);
      }
    } else {
      return fail("options.env must be an object or null");
    }
  }
  if (auto it = options.find("encoding"); it != options.end() && !it->is_null()) {
    if (!it->is_string()) return fail("options.encoding must be a string");
    const auto label = it->get<std::string>();
    if (label == "raw") {
      o.raw = true;
    } else {
      auto decoder = TextDecoder::forLabel(label);
      if (!decoder) return fail(decoder.error());
      o.decoder = decoder.value();
    }
  }
  // A sidecar value that is not a boolean is ignored rather than refused.
  if (auto it = options.find("sidecar"); it != options.end() && it->is_boolean()) {
    o.sidecar = it->get<bool>();
  }
  return o;
}

Expected<nlohmann::ordered_json> outputValue(const ProcessOptions& options, std::string_view bytes) {
  if (options.raw) {
    auto values = nlohmann::ordered_json::array();
    // Raw output lists each byte as an integer from 0 to 255; for example "hi" becomes [104, 105].
    for (unsigned char b : bytes) values.push_back(static_cast<int>(b));
    return values;
  }
  if (options.decoder) return nlohmann::ordered_json(options.decoder->decode(bytes));
  if (auto fault = findUtf8Fault(bytes)) return fail(describeUtf8Fault(*fault));
  return nlohmann::ordered_json(std::string(bytes));
}

}  // namespace tavrin::services::shell
