// Ending the process from inside the harness. Case threads may still run when
// a run fails (fail fast abandons them), so the process ends without static
// destructors, after standard output has been flushed.
#pragma once

#include <source_location>
#include <string_view>

namespace check_harness {

// Writes `text` to standard error at once.
void write_stderr(std::string_view text);

// Flushes what the iostreams and stdio hold for standard output, the
// original stream's buffer included while capture has replaced it.
void flush_standard_output();

// Flushes standard output and ends the process with status 101.
[[noreturn]] void exit_with_failure();

// Writes an abort report for the current thread to standard error, then
// exits as exit_with_failure does.
[[noreturn]] void abort_process(std::string_view message,
                                std::source_location location = std::source_location::current());

// Writes "error: {message}\n" to standard error, then exits with 101.
[[noreturn]] void exit_with_error(std::string_view message);

}  // namespace check_harness
