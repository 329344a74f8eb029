// Inheritance of a case's capture by every thread started from a case thread.
// The harness defines pthread_create: std::thread, std::jthread, std::async and
// direct calls all end there. It hands the new thread the creator's capture
// buffer, then starts it through the next definition: a sanitizer's
// interceptor when one is linked, else the C library's.
#pragma once

namespace check_harness {

// Looks the next pthread_create up now, on the calling thread, rather than at
// the first thread a case starts. Calling it also links the hook in.
void prepare_thread_start_hook();

}  // namespace check_harness
