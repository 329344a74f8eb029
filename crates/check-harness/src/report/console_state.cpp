/*
 * Counts a finished case by its verdict and moves it into that verdict's list if one keeps it. The
 * argument may then be moved from, so callers continue with the returned reference, which a later
 * call can invalidate by growing the list.
 */
#include "report/events.hpp"

namespace check_harness {

const CompletedCase& ConsoleState::record(CompletedCase& done) {
  switch (verdict_of(done.result.outcome)) {
    case Verdict::Passed:
      ++passed;
      if (!keep_successes)
        return done;
      return successes.emplace_back(std::move(done));
    case Verdict::Failed:
      ++failed;
      return failures.emplace_back(std::move(done));
    case Verdict::FailedByTime:
      ++failed;
      return time_failures.emplace_back(std::move(done));
    case Verdict::Ignored:
      ++ignored;
      // Copied rather than moved, because `done` itself is returned and must stay whole.
      ignored_cases.push_back(done.desc);
      return done;
    case Verdict::Measured:
      ++measured;
      return done;
  }
  return done;
}

}  // namespace check_harness
