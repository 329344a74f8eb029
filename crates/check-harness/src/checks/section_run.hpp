// The sections of one case, across the runs it takes to reach each innermost
// section once. The case's thread holds the run for the case's lifetime;
// VORN_SECTION asks it whether to enter, and a failure's text asks it which
// sections the failing run is in.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace check_harness {
namespace detail {

// A section as the runs have found it, below the body (the root, unnamed).
struct SectionNode {
  std::string name;
  const char* file = "";
  int line = 0;
  SectionNode* parent = nullptr;
  std::vector<std::unique_ptr<SectionNode>> children;  // in the order the body reaches them
  bool done = false;
  // Of the current run only: whether a child was entered, and whether one was
  // left by an exception (sections after it are then not yet known).
  bool child_entered = false;
  bool child_failed = false;
};

}  // namespace detail

class SectionRun {
 public:
  // Makes the calling thread's sections run under this object.
  SectionRun();
  ~SectionRun();
  SectionRun(const SectionRun&) = delete;
  SectionRun& operator=(const SectionRun&) = delete;

  // The run the calling thread's sections answer to; null on any thread that
  // is not running a case.
  static SectionRun* current();

  void begin_pass();
  // Whether the body must run again to reach a section it has not run yet.
  // `failed` says the body was left by an exception.
  bool end_pass(bool failed);

  // The section's node when this run enters it, else null.
  detail::SectionNode* enter(const char* file, int line, std::string_view name);
  void leave(detail::SectionNode* node, bool by_exception);

  // Whether any run has reached a section.
  bool found_any() const { return !root_.children.empty(); }

  // "outer / inner": the sections this run has entered so far; empty before
  // the first.
  std::string path_text() const;

 private:
  detail::SectionNode root_;
  detail::SectionNode* innermost_ = &root_;
  std::vector<detail::SectionNode*> path_;  // entered in this run, outermost first
  std::size_t finished_in_pass_ = 0;        // sections this run found done
  SectionRun* previous_;
};

// Appends "\n  section: outer / inner", the sections the calling thread's run
// of its case has entered, to a failure's text; nothing outside sections.
void append_section_line(std::string& text);

}  // namespace check_harness
