// The xml reporter's document: each case with its failures, output and
// result, written from what the harness tells of each finished case.
#pragma once

#include <string>
#include <vector>

#include <check_harness/run_settings.hpp>

#include "case_run.hpp"
#include "test_case.hpp"

namespace Catch::Detail {

// Gathers the finished cases, in any order, for the document.
class XmlReport final : public check_harness::RunListener {
 public:
  explicit XmlReport(const std::vector<const TestCase*>& cases);
  void case_finished(const check_harness::FinishedCase& done) override;
  // The cases' totals count cases; the checks' totals count checks.
  std::string document(const std::string& program, const CheckTotals& checks) const;

 private:
  struct Entry {
    const TestCase* test = nullptr;
    bool finished = false;
    check_harness::FinishedCase result{};
  };
  std::vector<Entry> entries_;  // in the order the cases were handed over
};

}  // namespace Catch::Detail
