// Context for the failures of a scope: VORN_CONTEXT("row " << i) and
// VORN_CAPTURE(a, b). Each declares a scope object that links itself into the
// declaring thread's list; nothing is printed or allocated unless a check in
// that scope fails, and then the expressions are read as they are at that
// moment.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "check_harness/check_result.hpp"

namespace check_harness::detail {

class ContextScope {
 public:
  // Appends this scope's lines, each without its indent, to a failure's.
  using Describe = void (*)(const void* state, std::vector<std::string>& lines);

  ContextScope(Describe describe, const void* state);
  ~ContextScope();
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

  // The lines of every scope open on this thread, outermost first.
  static std::vector<std::string> open_lines();

 private:
  Describe describe_;
  const void* state_;
  ContextScope* outer_;
};

// "context: {what the expression streams}"
template <class Write>
void describe_context(const void* state, std::vector<std::string>& lines) {
  Message message;
  (*static_cast<const Write*>(state))(message);
  lines.push_back("context: " + message.take_text());
}

// Splits "a, f(b, c)" into the names of the captured expressions.
void append_captured(std::vector<std::string>& lines, const char*& names, const std::string& value);

// "{name} := {debug text}" per captured expression.
template <class Read>
void describe_captures(const void* state, std::vector<std::string>& lines) {
  const auto& [names, read] = *static_cast<const std::pair<const char*, Read>*>(state);
  const char* rest = names;
  read([&](const auto&... values) { (append_captured(lines, rest, debug_text(values)), ...); });
}

}  // namespace check_harness::detail

#define VORN_CONTEXT_JOIN2_(a, b) a##b
#define VORN_CONTEXT_JOIN_(a, b) VORN_CONTEXT_JOIN2_(a, b)
#define VORN_CONTEXT_NAME_(prefix) VORN_CONTEXT_JOIN_(prefix, __LINE__)

// Attaches "  context: {text}" to every failure in the enclosing scope, on
// this thread, innermost last. The argument is a value or a streamed
// expression: VORN_CONTEXT("row " << i).
#define VORN_CONTEXT(...)                                                                                 \
  const auto VORN_CONTEXT_NAME_(vorn_context_write_) = [&](::check_harness::detail::Message& vorn_out_) { \
    vorn_out_ << __VA_ARGS__;                                                                             \
  };                                                                                                      \
  const ::check_harness::detail::ContextScope VORN_CONTEXT_NAME_(vorn_context_scope_)(                    \
      &::check_harness::detail::describe_context<decltype(VORN_CONTEXT_NAME_(vorn_context_write_))>,      \
      &VORN_CONTEXT_NAME_(vorn_context_write_))

// Attaches one line "  {expression} := {value}" per expression to every
// failure in the enclosing scope: VORN_CAPTURE(width, height).
#define VORN_CAPTURE(...)                                                                \
  const auto VORN_CONTEXT_NAME_(vorn_capture_read_) =                                    \
      std::pair(#__VA_ARGS__, [&](const auto& vorn_show_) { vorn_show_(__VA_ARGS__); }); \
  const ::check_harness::detail::ContextScope VORN_CONTEXT_NAME_(vorn_capture_scope_)(   \
      &::check_harness::detail::describe_captures<                                       \
          std::remove_const_t<decltype(VORN_CONTEXT_NAME_(vorn_capture_read_).second)>>, \
      &VORN_CONTEXT_NAME_(vorn_capture_read_))
