// Hands every event to each formatter in turn, then flushes the console so
// that a started line is visible while its case runs. A formatter's write
// failure propagates as OutputError.
#pragma once

#include <utility>
#include <vector>

#include "report/events.hpp"
#include "report/output.hpp"

namespace check_harness {

class EventFanOut {
 public:
  EventFanOut(Output& console, std::vector<Formatter*> formatters)
      : console_(console), formatters_(std::move(formatters)) {}

  // emit(&Formatter::case_started, desc) calls case_started(desc) on each.
  template <typename... Params, typename... Args>
  void emit(void (Formatter::*event)(Params...), const Args&... args) {
    for (Formatter* formatter : formatters_)
      (formatter->*event)(args...);
    console_.flush();
  }

  // Between these the console keeps what the events write and hands it over
  // in one write at end_batch(), so that a wake-up of the run loop costs one
  // write however many events it reports; cancel_batch() closes the batch
  // without writing, for a run that is unwinding.
  void begin_batch() { console_.begin_batch(); }
  void end_batch() { console_.end_batch(); }
  void cancel_batch() { console_.cancel_batch(); }

 private:
  Output& console_;
  std::vector<Formatter*> formatters_;
};

}  // namespace check_harness
