// The host's one value-or-error type (std::expected is C++23): a value, or the
// text of what went wrong. Expected<void> is a success that carries nothing:
// `return {};` succeeds, `return fail("…");` fails.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tavrin {

struct Failure {
  std::string text;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <class T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : v_(std::move(value)) {}  // NOLINT: implicit on purpose
  Expected(Failure f) : v_(std::move(f)) {}     // NOLINT
  [[nodiscard]] bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  [[nodiscard]] const std::string& error() const { return std::get<1>(v_).text; }

 private:
  std::variant<T, Failure> v_;
};

template <>
class [[nodiscard]] Expected<void> {
 public:
  Expected() = default;
  Expected(Failure f) : failure_(std::move(f)) {}  // NOLINT: implicit on purpose
  [[nodiscard]] bool ok() const { return !failure_.has_value(); }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] const std::string& error() const { return failure_.value().text; }

 private:
  std::optional<Failure> failure_;
};

}  // namespace tavrin
