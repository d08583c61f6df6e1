// A value or an error text: what every service core answers.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tavrin::services {

struct Error {
  std::string text;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : state_(std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  const std::string& error() const { return std::get<1>(state_).text; }

 private:
  std::variant<T, Error> state_;
};

struct Unit {};

inline Result<Unit> okUnit() { return Unit{}; }
inline Error fail(std::string text) { return Error{std::move(text)}; }

}  // namespace tavrin::services
