// Whether a thread's signal set-up may have changed, known without asking the
// kernel: reading a thread's signal mask or alternate stack costs the same
// system call as setting it. The harness defines the calls through which a
// program changes them, and those that install a signal handler: each notes
// the change, then goes on through the next definition (a sanitizer's
// interceptor when one is linked, else the C library's).
//
// A handler counts because it can change the mask without any call: the
// kernel blocks its signal and its sa_mask while it runs, and a handler left
// by longjmp or an exception leaves them blocked. Once the program has a
// handler of its own, every thread's set-up may have changed, for good.
//
// Not seen: the raw system calls, and the obsolete BSD and System V calls
// other than sighold, sigrelse and sigset.
#pragma once

#include <signal.h>

namespace check_harness {

// True when the calling thread changed its signal mask or alternate stack
// since its last forget_signal_set_up_changes(), or when the program has
// installed a signal handler of its own. Two loads.
bool signal_set_up_may_have_changed();

// The calling thread's set-up is known again (just read, or just put back).
void forget_signal_set_up_changes();

// sigaction without the note: for the harness's own crash handlers, which
// never leave a signal blocked behind them.
int set_own_signal_action(int signal, const struct sigaction* action, struct sigaction* previous);

// Looks every next definition up now, on the calling thread at start-up,
// rather than at a first call that might come from a signal handler.
void prepare_signal_set_up_watch();

}  // namespace check_harness
