// The lock held while report bytes go to a descriptor, so that the terminate
// hook can dump a dying case's output without lines of a report in between.
#pragma once

#include <mutex>

namespace check_harness {

// Recursive: a terminate raised on the thread that is writing a report must
// not deadlock on its own lock.
std::recursive_mutex& report_lock();

}  // namespace check_harness
