// The end of a capturing thread that no case boundary can catch: an exception
// leaving a thread function, or a direct std::terminate.
#pragma once

namespace check_harness {

// While installed, a terminate on a capturing thread writes that thread's
// captured output, then its abort report naming the thread to standard error,
// holding the report lock and both original stdio streams so that nothing
// else comes in between, and ends the process with SIGABRT. On a thread that
// captures nothing it hands over to the previous handler.
// The captured output goes where set_crash_output_destination says.
void install_terminate_hook();
void remove_terminate_hook();

}  // namespace check_harness
