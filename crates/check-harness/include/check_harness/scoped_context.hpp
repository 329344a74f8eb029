// A context line that carries the position where it was opened, for a scope
// whose text is made at run time:
//
//   const check_harness::ScopedContext trace("loading " + path, VORN_SOURCE_LOCATION_());
//
// adds "  context: src/loader_checks.cpp:12: loading a.cfg" to every failure
// in its scope on this thread, as VORN_CONTEXT adds its line.
#pragma once

#include <string>
#include <vector>

#include "check_harness/check_context.hpp"
#include "check_harness/source_location.hpp"

namespace check_harness {

class ScopedContext {
 public:
  ScopedContext(std::string text, SourceLocation location)
      : text_(std::move(text)), location_(location), scope_(&describe, this) {}
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;

  // "{file}:{line}: {text}"
  std::string line() const;

 private:
  static void describe(const void* state, std::vector<std::string>& lines);

  std::string text_;
  SourceLocation location_;
  detail::ContextScope scope_;  // last, so that it opens once the text is in place
};

}  // namespace check_harness
