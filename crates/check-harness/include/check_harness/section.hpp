// Sections of a case: VORN_SECTION("name") { ... } inside a case body.
//
//   VORN_CHECK_CASE(stack, push_and_pop) {
//     std::vector<int> stack{1, 2};          // runs again before every section
//     VORN_SECTION("push") {
//       stack.push_back(3);
//       VORN_CHECK_EQ(stack.size(), 3u);
//     }
//     VORN_SECTION("pop") {
//       stack.pop_back();
//       VORN_CHECK_EQ(stack.size(), 1u);
//     }
//   }
//
// The case runs once per innermost section, each time from the start of its
// body, so every section sees fresh set-up; a failure in one, fatal or not,
// leaves the others to run, and names its run's sections ("  section: outer /
// inner") like a context line. A section is known by its name and the place it
// is written, so a name computed at run time ("row " + std::to_string(i))
// makes a section per distinct name. On a thread other than the case's own, or
// outside any case, a section is an ordinary block.
//
// Kept to C++17, like every header a case includes.
#pragma once

#include <string_view>

namespace check_harness::detail {

struct SectionNode;

// One VORN_SECTION as the body reaches it: enters the section when this run
// of the case is the one for it, and says so through its bool.
class SectionScope {
 public:
  SectionScope(const char* file, int line, std::string_view name);
  ~SectionScope();
  SectionScope(const SectionScope&) = delete;
  SectionScope& operator=(const SectionScope&) = delete;

  explicit operator bool() const { return entered_; }

 private:
  SectionNode* node_ = nullptr;  // null when skipped, or when no case tracks sections here
  int exceptions_at_entry_ = 0;
  bool entered_ = false;
};

}  // namespace check_harness::detail

#define VORN_SECTION_JOIN2_(a, b) a##b
#define VORN_SECTION_JOIN_(a, b) VORN_SECTION_JOIN2_(a, b)

// The block that follows runs in the run of the case that is this section's;
// the name is anything that makes a std::string_view (a literal, a std::string).
#define VORN_SECTION(...)                                                                         \
  if (const ::check_harness::detail::SectionScope VORN_SECTION_JOIN_(vorn_section_, __COUNTER__){ \
          __FILE__, __LINE__, (__VA_ARGS__)})
