/*
 * Sends non-fatal check failures to the record of the calling thread's innermost RecordScope. A
 * thread-local pointer finds that scope; each scope sets it when opened and restores the previous
 * one when closed, so scopes must end in reverse order on the thread that opened them. Another
 * thread joins by opening a scope on the pointer from share_current_record(), and the record's
 * mutex then guards the shared list.
 */
#include "checks/recorded_failures.hpp"

#include <utility>

#include "capture/capture.hpp"
#include "check_harness/check_result.hpp"
#include "checks/section_run.hpp"
#include "crash/abort_report.hpp"
#include "crash/thread_identity.hpp"

namespace check_harness {
namespace {

thread_local RecordScope* current_scope = nullptr;

}  // namespace

void FailureRecord::add(RecordedCheck check) {
  const std::lock_guard lock(mutex_);
  checks_.push_back(std::move(check));
}

std::vector<RecordedCheck> FailureRecord::take() {
  const std::lock_guard lock(mutex_);
  // Leaves an empty list behind, so a second call returns only what was added since.
  return std::exchange(checks_, {});
}

RecordScope::RecordScope(std::shared_ptr<FailureRecord> record)
    : record_(std::move(record)), previous_(current_scope) {
  current_scope = this;
}

RecordScope::~RecordScope() {
  current_scope = previous_;
}

std::size_t FailureRecord::size() {
  const std::lock_guard lock(mutex_);
  return checks_.size();
}

std::vector<RecordedCheck> RecordScope::take() {
  if (record_ == nullptr)
    return {};
  return record_->take();
}

std::shared_ptr<FailureRecord> share_current_record() {
  if (current_scope == nullptr)
    return nullptr;
  // Needs no lock: only the thread that opened the scope reaches it through current_scope.
  if (current_scope->record_ == nullptr)
    current_scope->record_ = std::make_shared<FailureRecord>();
  return current_scope->record_;
}

std::size_t recorded_failure_count() {
  if (current_scope == nullptr || current_scope->record_ == nullptr)
    return 0;
  return current_scope->record_->size();
}

void record_reported_failure(RecordedCheck check) {
  const std::shared_ptr<FailureRecord> record = share_current_record();
  if (record != nullptr)
    record->add(std::move(check));
}

void record_check_failure(std::string message, SourceLocation location, FailureParts parts) {
  const std::shared_ptr<FailureRecord> record = share_current_record();
  if (record == nullptr)
    fail_check(std::move(message), location, std::move(parts));
  // Added before the report is built, so that the report and the recorded message both name the
  // section.
  append_section_line(message);
  // Written at once, so that the failures and the case's own output keep
  // their order, and a case that later crashes still shows them.
  std::string report = check_failure_report(current_thread_name(), message, location);
  write_captured_or_stderr(report);
  record->add({std::move(message), std::move(report), location, std::move(parts)});
}

}  // namespace check_harness
