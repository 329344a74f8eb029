// What every thread started from a case inherits. The harness defines
// pthread_create: std::thread, std::jthread, std::async and direct calls all
// end there. A thread started from a case thread (or from a thread that one
// started) takes the creator's capture buffer and case name, and gets what it
// needs to report its own crash (an alternate signal stack, its guard region);
// it then starts through the next definition: a sanitizer's interceptor when
// one is linked, else the C library's. Threads started outside cases start
// unchanged.
#pragma once

namespace check_harness {

// Whether the program opted out of the process-wide machinery
// (VORN_CHECK_NO_INTERPOSE): then pthread_create starts every thread as the
// C library would, and nothing installs the capture streams. Read once, at
// the first call; start-up makes that call before any thread starts.
bool interposition_opted_out();

// Looks the next pthread_create up now, on the calling thread, rather than at
// the first thread a case starts. Calling it also links the hook in.
void prepare_thread_start_hook();

// Capture for the whole process: the iostream buffers (capture.hpp), the
// stdio streams (stdio_capture.hpp), and the hook, so that threads started
// from a capturing thread inherit its buffer; a child forked without exec
// gets the original streams back. Once per process, from the main thread,
// before any case starts.
void install_capture_streams();

}  // namespace check_harness
