// A run that returns its status, for programs that do more after their checks.
//
//   int main(int argc, char** argv) {
//     return check_harness::start_runtime(argc, argv, [] {
//       const std::vector<check_harness::CheckCase> cases = check_harness::registered_cases();
//       const int status = check_harness::run_cases(cases.data(), cases.size(),
//                                                   check_harness::recorded_argument_data(),
//                                                   check_harness::recorded_argument_count());
//       write_summary_elsewhere(status);
//     });
//   }
#pragma once

#include <cstddef>
#include <string>

#include "check_harness/check_harness.hpp"

namespace check_harness {

// Lists or runs `cases` as run_check_harness does, reading its options from
// `arguments` (the program path first, as in argv) instead of the recorded
// command line, and returns the status instead of ending the process: 0 after
// help, a listing, or a run in which nothing failed; 101 otherwise, after the
// same "error: ..." line or abort report on standard error. Cases abandoned by
// --fail-fast may still be running when it returns.
int run_cases(const CheckCase* cases, std::size_t case_count, const std::string* arguments,
              std::size_t argument_count);
#if defined(__cpp_lib_span)
// The same, from C++20 on.
int run_cases(std::span<const CheckCase> cases, std::span<const std::string> arguments);
#endif

}  // namespace check_harness
