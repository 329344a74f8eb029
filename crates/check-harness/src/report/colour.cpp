#include "report/colour.hpp"

#include <dlfcn.h>

#include <cstdlib>

namespace check_harness {
namespace {

// The terminal database library, opened at the first lookup rather than
// linked: a program whose output is not a terminal (a CI log, a pipe, a
// file) never looks a terminal up, and a linked library is loaded and
// relocated at every start: 11 page faults and about 0.3 ms of CPU of a
// 10 ms run (docs/performance.md, "Small suites: start-up and the second
// worker"). Its C interface is stable across its versions; TERMINAL stays
// opaque here.
struct TerminalLibrary {
  using Terminal = void*;
  int (*setupterm)(const char*, int, int*) = nullptr;
  Terminal (*set_curterm)(Terminal) = nullptr;
  int (*del_curterm)(Terminal) = nullptr;
  char* (*tigetstr)(const char*) = nullptr;
  int (*tigetnum)(const char*) = nullptr;
  char* (*tiparm)(const char*, ...) = nullptr;

  bool complete() const { return setupterm && set_curterm && del_curterm && tigetstr && tigetnum && tiparm; }
};

template <typename Function>
void find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
}

// Null when the library is not installed: every terminal is then plain.
// Opened once and kept for the process.
const TerminalLibrary* terminal_library() {
  static const TerminalLibrary* const loaded = []() -> const TerminalLibrary* {
    void* library = nullptr;
    for (const char* soname : {"libtinfo.so.6", "libncursesw.so.6", "libncurses.so.6"}) {
      library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
      if (library != nullptr)
        break;
    }
    if (library == nullptr)
      return nullptr;
    static TerminalLibrary functions;
    find(library, "setupterm", functions.setupterm);
    find(library, "set_curterm", functions.set_curterm);
    find(library, "del_curterm", functions.del_curterm);
    find(library, "tigetstr", functions.tigetstr);
    find(library, "tigetnum", functions.tigetnum);
    find(library, "tiparm", functions.tiparm);
    return functions.complete() ? &functions : nullptr;
  }();
  return loaded;
}

// tigetstr reports an absent capability as null and a non-string one as -1.
const char* string_capability(const TerminalLibrary& terminfo, const char* name) {
  const char* value = terminfo.tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1))
    return nullptr;
  return value;
}

}  // namespace

Palette Palette::from_terminal() {
  return from_terminal(std::getenv("TERM"));
}

Palette Palette::from_terminal(const char* term) {
  Palette palette;
  if (term == nullptr || *term == '\0')
    return palette;
  const TerminalLibrary* library = terminal_library();
  if (library == nullptr)
    return palette;
  const TerminalLibrary& terminfo = *library;

  // setupterm replaces the process's current terminal; keep whatever was
  // there so this lookup leaves no trace. With an error pointer it neither
  // prints nor exits when the type has no description.
  TerminalLibrary::Terminal previous = terminfo.set_curterm(nullptr);
  int error = 0;
  if (terminfo.setupterm(term, 1, &error) != 0) {
    terminfo.set_curterm(previous);
    return palette;
  }

  // The capability strings live in the description and tiparm's result in a
  // buffer it reuses, so everything is copied before the description goes.
  const char* setaf_text = string_capability(terminfo, "setaf");
  const char* sgr0_text = string_capability(terminfo, "sgr0");
  const int colours = terminfo.tigetnum("colors");
  if (setaf_text != nullptr && sgr0_text != nullptr) {
    palette.reset_ = sgr0_text;
    for (Colour colour : {Colour::Red, Colour::Green, Colour::Yellow}) {
      const int number = static_cast<int>(colour);
      if (number >= colours)
        continue;
      if (const char* sequence = terminfo.tiparm(setaf_text, number); sequence != nullptr) {
        palette.set_foreground_[number] = sequence;
      }
    }
  }
  palette.colours_ = colours > 0 ? colours : 0;
  palette.enabled_ = true;

  terminfo.del_curterm(terminfo.set_curterm(previous));
  return palette;
}

std::string Palette::paint(std::string_view word, Colour colour) const {
  const std::string& sequence = set_foreground_[static_cast<int>(colour)];
  if (!enabled_ || sequence.empty())
    return std::string(word);
  std::string painted;
  painted.reserve(sequence.size() + word.size() + reset_.size());
  painted += sequence;
  painted += word;
  painted += reset_;
  return painted;
}

}  // namespace check_harness
