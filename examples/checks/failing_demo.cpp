// Cases that fail on purpose, to show the reports of failed checks. They are
// skipped in ordinary runs; `inventory-checks --ignored` runs them.
#include <cstring>
#include <string>
#include <vector>

#include <check_harness/check_harness.hpp>
#include <check_harness/registration.hpp>

#include "inventory.hpp"

namespace {
constexpr check_harness::CaseOptions kDemo{.ignore = true,
                                           .ignore_message = "fails on purpose; run with --ignored"};
}  // namespace

VORN_CHECK_CASE_WITH(demo, shows_every_failed_expectation, kDemo) {
  const std::vector<int> counts = {100, -3, 250, 0};
  for (std::size_t row = 0; row < counts.size(); ++row) {
    VORN_CONTEXT("row " << row);
    VORN_EXPECT_GT(counts[row], 0) << "a stocked item";
  }
  const double price = 0.1 + 0.2;
  VORN_CAPTURE(price);
  VORN_EXPECT_NEAR(price * 3, 1.0, 0.05);
  VORN_CHECK_EQ(std::strstr("bolt and nut", "washer"), "washer");  // a null C string
  VORN_EXPECT(false);                                              // not reached: the check above is fatal
}

VORN_CHECK_CASE_WITH(demo, shows_an_escaping_exception, kDemo) {
  inventory::Stock stock;
  stock.find("washer");
}
