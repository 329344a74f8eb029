// A check that holds allocates nothing: values are printed only when a check
// fails. This executable counts every allocation through a replaced global
// operator new.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "check_harness/check_harness.hpp"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size))
    return memory;
  throw std::bad_alloc();
}

// GCC pairs the std::free below with the operator new it sees inlined into a
// caller and warns of a mismatch; here both sides are this file's own malloc
// and free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
#pragma GCC diagnostic pop

namespace {

TEST(CheckAllocations, AHoldingCheckAllocatesNothing) {
  const std::string long_text(100, 'x');  // past any small-string buffer
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  const std::map<int, std::string> table = {{1, long_text}};
  const char* const c_text = long_text.c_str();
  const unsigned size = 3;
  const double price = 0.1 + 0.2;

  const long before = allocations.load();
  for (int row = 0; row < 3; ++row) {
    VORN_CONTEXT("row " << row << long_text);
    VORN_CAPTURE(row, long_text, bytes);
    VORN_CHECK(!long_text.empty()) << "message " << long_text;
    VORN_CHECK_EQ(long_text, std::string_view(long_text)) << long_text;
    VORN_CHECK_NE(bytes, std::vector<std::uint8_t>()) << bytes;
    VORN_CHECK_EQ(c_text, long_text);
    VORN_CHECK_EQ(c_text, c_text);
    VORN_CHECK_LT(-1, size);
    VORN_CHECK_GE(table.size(), 1u);
    VORN_CHECK_NEAR(price, 0.3, 1e-9);
    VORN_CHECK_NEAR_RELATIVE(price, 0.3, 1e-9);
    VORN_CHECK_THROWS(throw 1);
    VORN_CHECK_THROWS_AS(throw 1, int);
    VORN_CHECK_NOTHROW(static_cast<void>(row));
    VORN_EXPECT(row >= 0);
    VORN_EXPECT_EQ(table, table);
    VORN_EXPECT_LE(row, 2);
    VORN_EXPECT_GT(size, -7);
  }
  EXPECT_EQ(allocations.load() - before, 0);
}

TEST(CheckAllocations, AFailingCheckIsWhereTheTextIsBuilt) {
  const long before = allocations.load();
  try {
    VORN_CHECK_EQ(std::string_view("a"), std::string_view("b"));
  } catch (const check_harness::CheckFailure&) {
  }
  EXPECT_GT(allocations.load() - before, 0);
}

}  // namespace
