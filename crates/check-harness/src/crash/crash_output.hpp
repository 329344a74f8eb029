// What a dying process still writes for the thread that brings it down: its
// captured output, where the report format allows free text. Used by the
// fatal-signal handler; everything here is async-signal-safe.
#pragma once

#include <cstdint>

namespace check_harness {

// Where a dying thread's captured output goes: standard output under the
// console formats; standard error under json and junit, whose standard output
// carries records or a document and must not receive free text.
enum class CrashOutputDestination : std::uint8_t { StandardOutput, StandardError };

// Set by the harness before any case starts.
void set_crash_output_destination(CrashOutputDestination destination);
// The descriptor of the current destination.
int crash_output_fd();

// Only one thread reports the end of the process. The first to ask gets
// First; the same thread asking again gets AlreadyMine; any other thread gets
// Other and must leave the report, and the process's end, to the first.
enum class CrashClaim : std::uint8_t { First, AlreadyMine, Other };
CrashClaim claim_crash_report();

enum class CapturedOutput : std::uint8_t {
  Written,     // written (or there was none)
  Unreadable,  // its lock was held; the bytes were left alone
};

// Writes the current thread's captured output, as it was printed, at most once
// per process; later calls write nothing. First takes the report lock, so that
// no report line of the main thread is cut in two or follows.
CapturedOutput write_dying_thread_output();

}  // namespace check_harness
