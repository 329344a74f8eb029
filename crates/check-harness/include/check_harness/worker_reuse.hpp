// Which threads run the cases: reused workers (the default) or a new thread
// per case.
//
//   int main(int argc, char** argv) {
//     check_harness::reuse_case_threads(false);  // a new thread per case
//     return check_harness::start_runtime(argc, argv, &check_harness::run_registered_cases);
//   }
//
// By default the harness starts at most the thread count of workers once and
// runs case after case on them, each under its own name, capture, crash
// set-up and time limits. What a case leaves behind on its thread then reaches
// the next case on that worker: thread_local values, a changed locale of the
// thread. With reuse off, every case runs on a new thread of its own, shared
// with nothing, at the price of a thread start per case. docs/harness.md
// ("Worker reuse") tells the two apart.
#pragma once

namespace check_harness {

// The program's choice, read when a run starts; on unless switched off.
// VORN_CHECK_REUSE_THREADS, when set, overrides it either way.
void reuse_case_threads(bool on);

}  // namespace check_harness
