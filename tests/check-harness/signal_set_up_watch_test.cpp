#include "crash/signal_set_up_watch.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>
#include <functional>
#include <thread>

namespace {

using check_harness::signal_set_up_may_have_changed;

// Whether `call`, made first thing on a new thread, leaves that thread's
// signal set-up noted as changed; the thread puts back what it changed.
bool noted_after(const std::function<void()>& call) {
  bool noted = false;
  std::thread([&] {
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    stack_t stack{};
    ::sigaltstack(nullptr, &stack);
    call();
    noted = signal_set_up_may_have_changed();
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  }).join();
  return noted;
}

void hold_and_release() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ::sighold(SIGUSR2);
  ::sigrelse(SIGUSR2);
#pragma GCC diagnostic pop
}

TEST(SignalSetUpWatch, NotesEveryCallThatChangesAThreadsMaskOrStackAndNoRead) {
  // A sanitizer runtime installs its handlers through sigaction, as a
  // program does.
  if (noted_after([] {}))
    GTEST_SKIP() << "the program already has a signal handler of its own";
  sigset_t usr2;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  EXPECT_FALSE(noted_after([] {
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    ::sigprocmask(SIG_BLOCK, nullptr, &mask);
    stack_t stack{};
    ::sigaltstack(nullptr, &stack);
    struct sigaction action {};
    ::sigaction(SIGUSR2, nullptr, &action);
    ::sigaction(SIGUSR2, &action, nullptr);  // as it was: the default
  }));
  EXPECT_TRUE(noted_after([&] { ::pthread_sigmask(SIG_BLOCK, &usr2, nullptr); }));
  EXPECT_TRUE(noted_after([&] { ::sigprocmask(SIG_UNBLOCK, &usr2, nullptr); }));
  EXPECT_TRUE(noted_after(&hold_and_release));
  EXPECT_TRUE(noted_after([] {
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    stack_t previous{};
    ::sigaltstack(&none, &previous);
    ::sigaltstack(&previous, nullptr);
  }));
  // Put back, the set-up is known again.
  EXPECT_FALSE(noted_after([&] {
    ::pthread_sigmask(SIG_BLOCK, &usr2, nullptr);
    check_harness::forget_signal_set_up_changes();
  }));
}

void ignore(int) {}

// A handler can leave its signals blocked behind it without a call (left by
// a jump), on whichever thread it ran: from the first one, every thread's
// set-up may have changed.
TEST(SignalSetUpWatch, AHandlerOfTheProgramsOwnCountsForEveryThread) {
  if (noted_after([] {}))
    GTEST_SKIP() << "the program already has a signal handler of its own";
  std::signal(SIGUSR2, SIG_IGN);
  EXPECT_FALSE(noted_after([] {})) << "ignoring a signal installs no handler";
  std::signal(SIGUSR2, &ignore);
  std::signal(SIGUSR2, SIG_DFL);
  EXPECT_TRUE(noted_after([] {}));
  EXPECT_TRUE(noted_after([] { check_harness::forget_signal_set_up_changes(); }));
}

}  // namespace
