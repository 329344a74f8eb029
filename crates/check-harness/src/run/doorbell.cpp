/*
 * Turns an eventfd counter into a wake-up: ring adds one, and wait_until polls for a non-zero
 * counter and reads it back to zero, so several rings before a wait collapse into one.
 */
#include "run/doorbell.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace check_harness {

Doorbell::Doorbell() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Doorbell::~Doorbell() {
  if (fd_ >= 0)
    ::close(fd_);
}

void Doorbell::ring() const {
  const std::uint64_t one = 1;
  if (fd_ >= 0)
    static_cast<void>(::write(fd_, &one, sizeof one));
}

void Doorbell::wait_until(std::chrono::steady_clock::time_point deadline) const {
  const auto left = deadline - std::chrono::steady_clock::now();
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  // Stays zero once the deadline has passed, so the wait becomes a mere check; 1.5 s left gives
  // tv_sec 1 and tv_nsec 500'000'000.
  timespec timeout{};
  if (nanoseconds > 0) {
    timeout.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
  }
  if (fd_ < 0) {
    ::nanosleep(&timeout, nullptr);
    return;
  }
  pollfd bell{fd_, POLLIN, 0};
  if (::ppoll(&bell, 1, &timeout, nullptr) > 0) {
    std::uint64_t rings = 0;
    static_cast<void>(::read(fd_, &rings, sizeof rings));
  }
}

}  // namespace check_harness
