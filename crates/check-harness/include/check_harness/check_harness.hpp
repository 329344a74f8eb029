// A generic, multi-threaded check harness: case descriptors, the entry that
// runs them, process start-up, and the check macros that cases use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "check_harness/runner_result.hpp"

// The std::span entries exist where the language has std::span (C++20); the
// pointer-and-count ones at every level.
#if __has_include(<version>)
#include <version>
#endif
#if defined(__cpp_lib_span)
#include <span>
#endif

namespace check_harness {

enum class CaseKind : std::uint8_t { Unit, Integration, DocExample, Unknown };

// What outcome of a case's run counts as a pass.
struct ExpectedAbort {
  enum class Mode : std::uint8_t { None, Any, WithMessage };
  Mode mode = Mode::None;
  const char* message = nullptr;  // the text the abort message must contain, for WithMessage
};

// A runner returns success, or a failure message (check_harness/runner_result.hpp);
// a failed check inside it aborts the case instead (see fail_check).
using Runner = RunnerResult (*)();

struct CaseTraits;  // tags, benchmark mark and row context: check_harness/case_traits.hpp

struct CheckCase {
  const char* name = "";  // module path and function name, e.g. "tests::applies_ostrel_fields"
  bool ignore = false;
  const char* ignore_message = nullptr;  // nullptr: no message
  const char* source_path = "";          // relative to the repository root
  std::size_t start_line = 0;
  std::size_t start_col = 0;
  std::size_t end_line = 0;
  std::size_t end_col = 0;  // one past the last character of the bare function name
  ExpectedAbort expected_abort{};
  bool compile_fail = false;  // documentation example expected not to build
  bool no_run = false;        // documentation example built but not run
  CaseKind kind = CaseKind::Unit;
  Runner runner = nullptr;
  // Null for a plain case; set for tagged, parameterised and benchmark cases.
  const CaseTraits* traits = nullptr;
  // Runs with no other case beside it (CaseOptions::exclusive).
  bool exclusive = false;
};

// Reads the recorded command line, then prints help, lists, or runs the cases.
// Returns when help was printed, a listing succeeded, or no case failed; in every
// other outcome it ends the process with status 101 and does not return.
void run_check_harness(const CheckCase* const* cases, std::size_t count);

enum class SigpipePolicy : std::uint8_t { Ignore, Inherit };

// Process start-up: reopens closed descriptors 0-2 on the null device, applies
// the broken-pipe policy, records the arguments (a non-UTF-8 argument is fatal)
// and calls `entry` inside a boundary that turns an escaped check failure into
// an abort report on standard error and status 101. Returns the process status.
int start_runtime(int argc, char** argv, void (*entry)(), SigpipePolicy policy = SigpipePolicy::Ignore);

// The arguments recorded by start_runtime, the program path first: the
// count, and the first of them.
std::size_t recorded_argument_count();
const std::string* recorded_argument_data();
#if defined(__cpp_lib_span)
std::span<const std::string> recorded_arguments();
#endif

// Starts a thread whose printing is captured into the same buffer as the
// calling case's, so that helpers a case starts report with it. A failed
// check ends the helper, not the process, and fails the calling case.
std::thread start_thread(std::function<void()> body);

namespace detail {
// Adapts a case body (no result; a failed check aborts it) to a Runner.
template <void (*Body)()>
RunnerResult run_case_body() {
  Body();
  return {};
}
}  // namespace detail

}  // namespace check_harness

#include "check_harness/check_macros.hpp"
#include "check_harness/section.hpp"
