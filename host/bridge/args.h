// Reading named command arguments, with the bridge's error texts.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/channel.h"
#include "text/expected.h"
#include "bridge/service.h"

namespace tavrin {

// "invalid args `<name>` for command `<command>`: " + detail
std::string argumentError(std::string_view command, std::string_view name, std::string_view detail);

// Why `value` is not of the wanted kind, as the JSON reader says it.
std::string typeMismatch(const Json& value, std::string_view wanted);

// The raw value of a required argument.
Expected<Json> argValue(const Invocation& call, std::string_view name);
// nullopt when absent or null.
Expected<std::optional<Json>> optionalArgValue(const Invocation& call, std::string_view name);

template <class T>
constexpr std::string_view wantedKind() {
  if constexpr (std::is_same_v<T, std::string>) return "a string";
  else if constexpr (std::is_same_v<T, bool>) return "a boolean";
  else if constexpr (std::is_integral_v<T>) return "an integer";
  else if constexpr (std::is_floating_point_v<T>) return "a number";
  else return "a value of the wanted shape";
}

namespace detail {
template <class T>
Expected<T> convertArg(const Invocation& call, std::string_view name, const Json& v) {
  bool fits;
  if constexpr (std::is_same_v<T, std::string>) fits = v.is_string();
  else if constexpr (std::is_same_v<T, bool>) fits = v.is_boolean();
  else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) fits = v.is_number_unsigned();
  else if constexpr (std::is_integral_v<T>) fits = v.is_number_integer();
  else if constexpr (std::is_floating_point_v<T>) fits = v.is_number();
  else fits = true;
  if (!fits) return fail(argumentError(call.command, name, typeMismatch(v, wantedKind<T>())));
  try {
    return v.get<T>();
  } catch (const std::exception& e) {
    return fail(argumentError(call.command, name, e.what()));
  }
}
}  // namespace detail

// A required argument of type T (string, bool, integers, double, or anything
// nlohmann can convert to).
template <class T>
Expected<T> arg(const Invocation& call, std::string_view name) {
  auto v = argValue(call, name);
  if (!v) return fail(v.error());
  return detail::convertArg<T>(call, name, *v);
}

// An optional argument: nullopt when absent or null.
template <class T>
Expected<std::optional<T>> optionalArg(const Invocation& call, std::string_view name) {
  auto v = optionalArgValue(call, name);
  if (!v) return fail(v.error());
  if (!v->has_value()) return std::optional<T>{};
  auto t = detail::convertArg<T>(call, name, **v);
  if (!t) return fail(t.error());
  return std::optional<T>(std::move(*t));
}

// One member of an options object and the kind its value must have.
struct OptionMember {
  enum class Kind { Text, Boolean, Integer, Unsigned, Array, Object };
  std::string_view key;
  Kind kind;
};

// `value` checked as an options object: null means {}; anything but an object,
// or a listed member (not null) of another kind, answers the argument error of
// `name`. Members not listed are left alone.
Expected<Json> checkedOptions(const Invocation& call, std::string_view name, const Json& value,
                              std::initializer_list<OptionMember> members);

// The optional argument `name` as such an options object.
Expected<Json> optionsArg(const Invocation& call, std::string_view name, std::initializer_list<OptionMember> members);

// A channel argument ("__CHANNEL__:<id>") bound to the calling page.
Expected<ChannelSender> channelArg(const Invocation& call, std::string_view name);

}  // namespace tavrin
