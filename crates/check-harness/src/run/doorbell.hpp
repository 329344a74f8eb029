// What the main thread sleeps on while reused workers run: it wakes when a
// worker (or a crash handler) rings, or when its own deadline passes. Ringing
// is one write to an eventfd, which a signal handler may make too.
#pragma once

#include <chrono>

namespace check_harness {

class Doorbell {
 public:
  // Without an eventfd (none to be had) every wait lasts until its deadline.
  Doorbell();
  ~Doorbell();
  Doorbell(const Doorbell&) = delete;
  Doorbell& operator=(const Doorbell&) = delete;

  // The descriptor a crash handler rings (crash/report_catch_up.hpp); -1 when none.
  int fd() const { return fd_; }
  void ring() const;
  // Returns when rung since the last wait, or at `deadline`.
  void wait_until(std::chrono::steady_clock::time_point deadline) const;

 private:
  int fd_;
};

}  // namespace check_harness
