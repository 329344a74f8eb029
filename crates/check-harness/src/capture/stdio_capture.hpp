// Capture of C stdio. `stdout` and `stderr` are replaced by unbuffered cookie
// streams that append each write to the writing thread's case buffer, or pass
// it on to the original stream on threads that capture nothing.
#pragma once

#include <cstdio>

namespace check_harness {

// Replaces `stdout` and `stderr`, once per process; the caller is the main
// thread before any case thread starts. The replacements stay for good: a
// thread that captures nothing may still hold them after a run, and with no
// capture on a thread they only pass writes on.
void install_stdio_capture();

// Whether `stream` is one of the replacements, whose buffering stays as the
// harness set it (stdio_interpose.cpp).
bool is_capture_stream(std::FILE* stream);

// In a child process forked from a capturing process: `stdout` and `stderr`
// become the original streams again, as they would be without the harness.
void restore_stdio_in_child();

// The streams that `stdout` and `stderr` were before the replacement (the
// current ones when nothing was replaced). Writes to them reach the terminal.
std::FILE* original_stdout();
std::FILE* original_stderr();

}  // namespace check_harness
