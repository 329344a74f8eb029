// What a runner returns: success, or a failure message. The harness's own
// type rather than std::expected, which exists only from C++23 on: a runner
// compiled at any level from C++17 on returns it to the C++23 library, so it
// has one layout at every level.
#pragma once

#include <string>
#include <utility>

#if __has_include(<version>)
#include <version>
#endif
#if defined(__cpp_lib_expected)
#include <expected>
#include <type_traits>
#endif

namespace check_harness {

class [[nodiscard]] RunnerResult {
 public:
  // As std::expected names it, for VORN_CHECK_OK and other generic code.
  using value_type = void;

  // Success: `return {};`.
  RunnerResult() = default;

  // A failure with its message: `return check_harness::RunnerResult::failure("table not found");`.
  static RunnerResult failure(std::string message) {
    RunnerResult result;
    result.failed_ = true;
    result.message_ = std::move(message);
    return result;
  }

#if defined(__cpp_lib_expected)
  // `return std::unexpected("table not found");`, as where the runner
  // returned std::expected<void, std::string>.
  template <class E, std::enable_if_t<std::is_constructible_v<std::string, E>, int> = 0>
  RunnerResult(std::unexpected<E> error) : message_(std::move(error).error()), failed_(true) {}
#endif

  bool has_value() const noexcept {
    return !failed_;
  }
  explicit operator bool() const noexcept {
    return !failed_;
  }

  // The failure message; only after a failure.
  const std::string& error() const& noexcept {
    return message_;
  }
  std::string& error() & noexcept {
    return message_;
  }
  std::string&& error() && noexcept {
    return std::move(message_);
  }

 private:
  std::string message_{};
  bool failed_ = false;
};

}  // namespace check_harness
