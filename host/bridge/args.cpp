/*
 * Turns a command's JSON payload into named arguments and builds the error texts the bridge
 * answers with. argValue and optionalArgValue look a key up in the payload object and reject a
 * raw-bytes payload. checkedOptions validates the listed members of an options object by kind.
 * optionsArg and channelArg layer further checks on these lookups. Most failure texts about a
 * named argument go through argumentError, and type complaints go through typeMismatch.
 */
#include "bridge/args.h"

namespace tavrin {

std::string argumentError(std::string_view command, std::string_view name, std::string_view detail) {
  return "invalid args `" + std::string(name) + "` for command `" + std::string(command) + "`: " + std::string(detail);
}

// Scalars are shown with their JSON text, e.g. the integer 5 wanted as a string gives "invalid
// type: integer `5`, expected a string"; null, arrays, objects and binary values are named without
// their value.
std::string typeMismatch(const Json& value, std::string_view wanted) {
  std::string kind;
  switch (value.type()) {
    case Json::value_t::null: return "invalid type: null, expected " + std::string(wanted);
    case Json::value_t::boolean: kind = "boolean"; break;
    // Signed and unsigned JSON integers are reported alike as "integer".
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: kind = "integer"; break;
    case Json::value_t::number_float: kind = "floating point"; break;
    case Json::value_t::string: kind = "string"; break;
    case Json::value_t::array: return "invalid type: sequence, expected " + std::string(wanted);
    case Json::value_t::object: return "invalid type: map, expected " + std::string(wanted);
    default: return "invalid type: binary, expected " + std::string(wanted);
  }
  return "invalid type: " + kind + " `" + toJsonText(value) + "`, expected " + std::string(wanted);
}

Expected<std::optional<Json>> optionalArgValue(const Invocation& call, std::string_view name) {
  if (std::holds_alternative<Bytes>(call.payload))
    return fail("command " + call.command + " expected a value for key " + std::string(name) +
                " but the IPC call used a bytes payload");
  const Json& args = std::get<Json>(call.payload);
  // A payload that is not an object, such as an array, counts as lacking the key, so the optional
  // argument is absent rather than an error.
  if (!args.is_object()) return std::optional<Json>{};
  auto it = args.find(std::string(name));
  // A key present with the value null is treated the same as an absent key.
  if (it == args.end() || it->is_null()) return std::optional<Json>{};
  return std::optional<Json>(*it);
}

Expected<Json> argValue(const Invocation& call, std::string_view name) {
  if (std::holds_alternative<Bytes>(call.payload))
    return fail("command " + call.command + " expected a value for key " + std::string(name) +
                " but the IPC call used a bytes payload");
  const Json& args = std::get<Json>(call.payload);
  // find is called only on an object; any other payload reports the key as missing. Unlike
  // optionalArgValue, a present null value is returned as is.
  auto it = args.is_object() ? args.find(std::string(name)) : args.end();
  if (!args.is_object() || it == args.end())
    return fail(argumentError(call.command, name,
                              "command " + call.command + " missing required key " + std::string(name)));
  return *it;
}

namespace {

// With nlohmann's JSON, is_number_integer also holds for unsigned values, while Unsigned needs a
// value stored as unsigned; floating-point values match neither.
bool hasKind(const Json& v, OptionMember::Kind kind) {
  switch (kind) {
    case OptionMember::Kind::Text: return v.is_string();
    case OptionMember::Kind::Boolean: return v.is_boolean();
    case OptionMember::Kind::Integer: return v.is_number_integer();
    case OptionMember::Kind::Unsigned: return v.is_number_unsigned();
    case OptionMember::Kind::Array: return v.is_array();
    case OptionMember::Kind::Object: return v.is_object();
  }
  return false;
}

std::string_view kindName(OptionMember::Kind kind) {
  switch (kind) {
    case OptionMember::Kind::Text: return "a string";
    case OptionMember::Kind::Boolean: return "a boolean";
    case OptionMember::Kind::Integer: return "an integer";
    case OptionMember::Kind::Unsigned: return "an unsigned integer";
    case OptionMember::Kind::Array: return "a sequence";
    case OptionMember::Kind::Object: return "a map";
  }
  return "a value";
}

}  // namespace

Expected<Json> checkedOptions(const Invocation& call, std::string_view name, const Json& value,
                              std::initializer_list<OptionMember> members) {
  // An absent argument arrives here as null and yields an empty object, so callers can read
  // members without a null check.
  if (value.is_null()) return Json::object();
  if (!value.is_object()) return fail(argumentError(call.command, name, typeMismatch(value, "an options object")));
  for (const auto& m : members) {
    auto it = value.find(std::string(m.key));
    // Absent or null members are allowed; only a present member of the wrong kind fails, and the
    // first such member in list order decides the error text.
    if (it == value.end() || it->is_null() || hasKind(*it, m.kind)) continue;
    return fail(argumentError(call.command, name,
                              typeMismatch(*it, kindName(m.kind)) + " for member `" + std::string(m.key) + "`"));
  }
  // The whole object is returned, members not listed included.
  return value;
}

Expected<Json> optionsArg(const Invocation& call, std::string_view name, std::initializer_list<OptionMember> members) {
  auto given = optionalArgValue(call, name);
  if (!given) return fail(given.error());
  // An absent argument is passed on as null, which checkedOptions turns into {}.
  return checkedOptions(call, name, given->value_or(Json(nullptr)), members);
}

Expected<ChannelSender> channelArg(const Invocation& call, std::string_view name) {
  auto v = argValue(call, name);
  if (!v) return fail(v.error());
  // The sender is bound to the calling page, and a parse error from fromArgument gets the
  // argument-error prefix below.
  auto ch = ChannelSender::fromArgument(*v, call.page);
  if (!ch) return fail(argumentError(call.command, name, ch.error()));
  return ch;
}

}  // namespace tavrin
