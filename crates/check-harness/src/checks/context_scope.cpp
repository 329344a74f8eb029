// The per-thread list of open VORN_CONTEXT and VORN_CAPTURE scopes. The
// scopes live on their thread's stack and link to the one outside them, so
// opening and closing one allocates nothing.
#include <string>
#include <vector>

#include "check_harness/check_context.hpp"
#include "check_harness/scoped_context.hpp"

namespace check_harness::detail {
namespace {

thread_local ContextScope* innermost_scope = nullptr;

}  // namespace

ContextScope::ContextScope(Describe describe, const void* state)
    : describe_(describe), state_(state), outer_(innermost_scope) {
  innermost_scope = this;
}

ContextScope::~ContextScope() {
  innermost_scope = outer_;
}

std::vector<std::string> ContextScope::open_lines() {
  std::vector<const ContextScope*> open;
  for (const ContextScope* scope = innermost_scope; scope != nullptr; scope = scope->outer_)
    open.push_back(scope);
  std::vector<std::string> lines;
  for (auto scope = open.rbegin(); scope != open.rend(); ++scope)
    (*scope)->describe_((*scope)->state_, lines);
  return lines;
}

void append_captured(std::vector<std::string>& lines, const char*& names, const std::string& value) {
  // The names are the macro's arguments as written; a comma inside brackets
  // or quotes belongs to one expression.
  int depth = 0;
  char quote_mark = 0;
  const char* end = names;
  for (; *end != '\0'; ++end) {
    const char character = *end;
    if (quote_mark != 0) {
      if (character == '\\' && end[1] != '\0')
        ++end;
      else if (character == quote_mark)
        quote_mark = 0;
    } else if (character == '"' || character == '\'') {
      quote_mark = character;
    } else if (character == '(' || character == '[' || character == '{') {
      ++depth;
    } else if (character == ')' || character == ']' || character == '}') {
      --depth;
    } else if (character == ',' && depth == 0) {
      break;
    }
  }
  const char* begin = names;
  while (*begin == ' ')
    ++begin;
  lines.push_back(std::string(begin, end) + " := " + value);
  names = *end == ',' ? end + 1 : end;
}

}  // namespace check_harness::detail

namespace check_harness {

std::string ScopedContext::line() const {
  return std::string(location_.file_name()) + ":" + std::to_string(location_.line()) + ": " + text_;
}

void ScopedContext::describe(const void* state, std::vector<std::string>& lines) {
  lines.push_back("context: " + static_cast<const ScopedContext*>(state)->line());
}

}  // namespace check_harness
