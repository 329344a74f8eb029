// SECTION and the BDD forms over the harness's sections: each run of a case
// enters at most one section at each level, the first not yet run, so that
// every leaf section runs once, each from the start of the case. A generator
// is a set of sibling sections over the rest of its scope, one per value
// (generators.hpp), so the two nest as the documentation of the framework
// describes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <check_harness/section.hpp>

namespace Catch {
namespace Detail {

// The levels the current run of a case has entered: a section or a
// generator's value each opens one, and a generator's value stays open until
// the scope around it ends.
// Opens a level for a section just entered (`generator` null) or a
// generator's value (`generator` its section, which the level then owns);
// returns its depth.
std::size_t open_level(check_harness::detail::SectionScope* generator);
// Closes the level at `depth` and, first, the generators' levels inside it.
void close_level(std::size_t depth);
// Whether the current level is one that a generator could not enter, as a
// section before it had this run: nothing under it runs as a section.
bool level_blocked();

class SectionGuard {
 public:
  SectionGuard(const char* file, int line, const std::string& name, const std::string& = {});
  SectionGuard(const SectionGuard&) = delete;
  SectionGuard& operator=(const SectionGuard&) = delete;
  ~SectionGuard();
  explicit operator bool() const { return scope_ && *scope_; }

 private:
  std::optional<check_harness::detail::SectionScope> scope_;
  std::size_t depth_ = 0;
};

}  // namespace Detail
}  // namespace Catch

#define INTERNAL_VC_SECTION_(...) \
  if (const ::Catch::Detail::SectionGuard INTERNAL_VC_UNIQUE_(vc_section_){__FILE__, __LINE__, __VA_ARGS__})
#define SECTION(...) INTERNAL_VC_SECTION_(__VA_ARGS__)
#define DYNAMIC_SECTION(...) INTERNAL_VC_SECTION_((::Catch::Detail::MessageStream() << __VA_ARGS__).str())
#define GIVEN(...) INTERNAL_VC_SECTION_(std::string("Given: ") + (__VA_ARGS__))
#define AND_GIVEN(...) INTERNAL_VC_SECTION_(std::string("And given: ") + (__VA_ARGS__))
#define WHEN(...) INTERNAL_VC_SECTION_(std::string("When: ") + (__VA_ARGS__))
#define AND_WHEN(...) INTERNAL_VC_SECTION_(std::string("And when: ") + (__VA_ARGS__))
#define THEN(...) INTERNAL_VC_SECTION_(std::string("Then: ") + (__VA_ARGS__))
#define AND_THEN(...) INTERNAL_VC_SECTION_(std::string("And: ") + (__VA_ARGS__))
