// The end of a capturing thread that no case boundary can catch: an exception
// leaving a thread function, or a direct std::terminate.
#pragma once

#include <cstdint>

namespace check_harness {

// Where a dying thread's captured output goes. Standard output for the reports
// that people read; standard error when standard output carries a
// machine-readable report, which text in between would make unreadable.
enum class DyingOutputDestination : std::uint8_t { StandardOutput, StandardError };

// While installed, a terminate on a capturing thread writes that thread's
// captured output, then its abort report naming the thread to standard error,
// holding the report lock and both original stdio streams so that nothing
// else comes in between, and ends the process with SIGABRT. On a thread that
// captures nothing it hands over to the previous handler.
void install_terminate_hook(DyingOutputDestination destination);
void remove_terminate_hook();

}  // namespace check_harness
