#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tastora {

// Nothing on success, otherwise a German error text for the page or a log line.
using MaybeError = std::optional<std::string>;

// Marks the failure branch of a Result so that `return Failure{"…"};` reads plainly.
struct Failure {
  std::string message;
};

// A value or an error text; a small stand-in for std::expected, which C++20 lacks.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : v_(std::in_place_index<1>, std::move(failure.message)) {}

  [[nodiscard]] bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  [[nodiscard]] const std::string& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, std::string> v_;
};

}  // namespace tastora
