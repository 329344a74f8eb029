// Which sections a run of a case enters. Each run enters at most one section
// at each level: the first that is not done yet. A section is done once every
// section found inside it is done, or, with none inside, once it has run; so
// the runs reach each innermost section once, in the order they are written.
#include "checks/section_run.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "check_harness/section.hpp"

namespace check_harness {
namespace {

thread_local SectionRun* current_run = nullptr;

bool same_place(const detail::SectionNode& node, const char* file, int line, std::string_view name) {
  return node.line == line && node.name == name && (node.file == file || std::strcmp(node.file, file) == 0);
}

bool children_done(const detail::SectionNode& node) {
  return std::all_of(node.children.begin(), node.children.end(),
                     [](const std::unique_ptr<detail::SectionNode>& child) { return child->done; });
}

// A section left by an exception from a section inside it may hold sections
// after that one that no run has reached yet: it stays open for another run.
// An exception of its own code ends every run there, so what follows it can
// never run and it is done as far as it got.
bool finished(const detail::SectionNode& node, bool by_exception) {
  return children_done(node) && !(by_exception && node.child_failed);
}

}  // namespace

SectionRun::SectionRun() : previous_(current_run) {
  current_run = this;
}

SectionRun::~SectionRun() {
  current_run = previous_;
}

SectionRun* SectionRun::current() {
  return current_run;
}

void SectionRun::begin_pass() {
  for (detail::SectionNode* node : path_)
    node->child_entered = node->child_failed = false;
  root_.child_entered = root_.child_failed = false;
  path_.clear();
  innermost_ = &root_;
  finished_in_pass_ = 0;
}

bool SectionRun::end_pass(bool failed) {
  // A run that finished no section would be followed by the same run again:
  // a section that has gone missing from the body (its name changed, or a
  // condition skipped it) is given up rather than waited for.
  if (finished_in_pass_ == 0)
    return false;
  return !finished(root_, failed);
}

detail::SectionNode* SectionRun::enter(const char* file, int line, std::string_view name) {
  detail::SectionNode& parent = *innermost_;
  auto found = std::find_if(parent.children.begin(), parent.children.end(),
                            [&](const std::unique_ptr<detail::SectionNode>& child) {
                              return same_place(*child, file, line, name);
                            });
  if (found == parent.children.end()) {
    auto node = std::make_unique<detail::SectionNode>();
    node->name = std::string(name);
    node->file = file;
    node->line = line;
    node->parent = &parent;
    parent.children.push_back(std::move(node));
    found = parent.children.end() - 1;
  }
  detail::SectionNode* node = found->get();
  if (node->done || parent.child_entered)
    return nullptr;
  parent.child_entered = true;
  node->child_entered = node->child_failed = false;
  path_.push_back(node);
  innermost_ = node;
  return node;
}

void SectionRun::leave(detail::SectionNode* node, bool by_exception) {
  // Scopes end in the reverse order they began, so `node` is the innermost.
  if (finished(*node, by_exception)) {
    node->done = true;
    ++finished_in_pass_;
  }
  if (by_exception)
    node->parent->child_failed = true;
  innermost_ = node->parent;
}

std::string SectionRun::path_text() const {
  std::string text;
  for (const detail::SectionNode* node : path_) {
    if (!text.empty())
      text += " / ";
    text += node->name;
  }
  return text;
}

void append_section_line(std::string& text) {
  const SectionRun* run = SectionRun::current();
  if (run == nullptr)
    return;
  const std::string path = run->path_text();
  if (!path.empty())
    text += "\n  section: " + path;
}

namespace detail {

SectionScope::SectionScope(const char* file, int line, std::string_view name) {
  SectionRun* run = SectionRun::current();
  if (run == nullptr) {
    entered_ = true;  // no case tracks sections on this thread: an ordinary block
    return;
  }
  node_ = run->enter(file, line, name);
  entered_ = node_ != nullptr;
  exceptions_at_entry_ = std::uncaught_exceptions();
}

SectionScope::~SectionScope() {
  if (node_ == nullptr)
    return;
  if (SectionRun* run = SectionRun::current())
    run->leave(node_, std::uncaught_exceptions() > exceptions_at_entry_);
}

}  // namespace detail
}  // namespace check_harness
