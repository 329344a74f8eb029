// The stdio calls the harness defines for the whole program, because the
// replacement `stdout` and `stderr` are shared by every thread:
//
// - setvbuf, setbuf, setbuffer and setlinebuf leave a replacement unbuffered.
//   A buffer on it would pool the writes of every thread, and whichever
//   thread flushed would carry other cases' output into its own. The call
//   succeeds and changes nothing: each write is captured as it is made.
// - puts hands its line to a replacement in one write. The C library writes
//   the text and the line end separately, and a sibling thread's iostream
//   write could land between them.
//
// Any other stream, and these two whenever the harness has not replaced them,
// go to the next definition: a sanitizer's interceptor, else the C library's.
#pragma once

namespace check_harness {

// Looks the next definitions up now, on the calling thread. Calling it also
// links these definitions in: a sanitizer's runtime, linked before the
// harness, defines the same names, and the linker would otherwise take its
// definitions and never fetch these from the archive.
void prepare_stdio_interpose();

}  // namespace check_harness
