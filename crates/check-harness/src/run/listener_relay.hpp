// Tells a program's RunListener how each case ended, from the run's events.
#pragma once

#include "check_harness/run_settings.hpp"
#include "report/events.hpp"

namespace check_harness {

class ListenerRelay final : public Formatter {
 public:
  explicit ListenerRelay(RunListener& listener) : listener_(listener) {}
  void case_finished(const CompletedCase& done, const ConsoleState& state) override;

 private:
  RunListener& listener_;
};

}  // namespace check_harness
