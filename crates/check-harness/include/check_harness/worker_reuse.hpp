// Worker reuse, for a program that wants it without the environment setting.
//
//   int main(int argc, char** argv) {
//     check_harness::reuse_case_threads(true);
//     return check_harness::start_runtime(argc, argv, &check_harness::run_registered_cases);
//   }
//
// By default every case runs on a new thread of its own. With reuse on, the
// harness starts at most the thread count of workers once and runs case after
// case on them, each under its own name, capture and time limits. What a case
// leaves behind on its thread then reaches the next case on that worker:
// thread_local values, the signal mask, a changed locale of the thread. It
// pays on suites of many small cases, where a new thread costs as much as the
// case itself.
#pragma once

namespace check_harness {

// The program's choice, read when a run starts. VORN_CHECK_REUSE_THREADS,
// when set, overrides it either way.
void reuse_case_threads(bool on);

}  // namespace check_harness
