// The failures of non-fatal checks, recorded per case. A case thread opens a
// scope; threads it starts share its record, so their failures fail the case
// too. The record is made at the first failure or the first thread the case
// starts: a case whose checks all hold allocates nothing for it.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "check_harness/check_result.hpp"
#include "report/failure_fields.hpp"

namespace check_harness {

struct RecordedCheck {
  std::string message;  // the check's text, as the abort report would show it
  std::string report;   // the whole report written to the case's output
  SourceLocation location;
  FailureParts parts;
  // Set for a failure that came in parts already, such as the abort of an
  // earlier run of a case with sections: then location and parts are unused.
  std::optional<FailureFields> fields{};
};

class FailureRecord {
 public:
  void add(RecordedCheck check);
  std::vector<RecordedCheck> take();
  std::size_t size();

 private:
  std::mutex mutex_;
  std::vector<RecordedCheck> checks_;
};

// Makes the calling thread record into `record`, or into a record of its own
// made when first needed, for the lifetime of the scope.
class RecordScope {
 public:
  explicit RecordScope(std::shared_ptr<FailureRecord> record = nullptr);
  ~RecordScope();
  RecordScope(const RecordScope&) = delete;
  RecordScope& operator=(const RecordScope&) = delete;

  // What the scope's threads recorded so far, in order.
  std::vector<RecordedCheck> take();

 private:
  friend std::shared_ptr<FailureRecord> share_current_record();
  friend std::size_t recorded_failure_count();

  std::shared_ptr<FailureRecord> record_;
  RecordScope* previous_;
};

// The calling thread's record, for a thread it starts; null outside a scope.
std::shared_ptr<FailureRecord> share_current_record();

// How many failures the calling thread's scope holds so far; 0 outside one,
// and nothing is allocated for asking.
std::size_t recorded_failure_count();

// Adds a failure whose report the case's output already shows, such as the
// abort of one run of a case that runs again for its next section.
void record_reported_failure(RecordedCheck check);

}  // namespace check_harness
