#include "report/report_lock.hpp"

namespace check_harness {

std::recursive_mutex& report_lock() {
  // Never destroyed: case threads abandoned by a fail-fast run may still
  // reach it while the process ends.
  static auto* lock = new std::recursive_mutex();
  return *lock;
}

}  // namespace check_harness
