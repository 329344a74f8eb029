// Every form of check, on an inventory: fatal VORN_CHECK_* and their
// non-fatal VORN_EXPECT_* twins, messages, context, exceptions, tolerances,
// and a type of someone else's printed through the customisation point.
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <check_harness/check_harness.hpp>
#include <check_harness/registration.hpp>

#include "inventory.hpp"

// Item has no debug() and no operator<<; this is how its failures show it,
// without touching its header.
template <>
struct check_harness::DebugText<inventory::Item> {
  static std::string text(const inventory::Item& item) {
    return "Item{" + debug_text(item.name) + ", " + std::to_string(item.count) + "}";
  }
};

namespace {

inventory::Stock sample_stock() {
  inventory::Stock stock;
  stock.add({"bolt", 100, 0.25});
  stock.add({"nut", 250, 0.1});
  return stock;
}

}  // namespace

VORN_CHECK_CASE(inventory, parses_every_line) {
  const std::vector<inventory::Item> items = VORN_CHECK_OK(inventory::parse("bolt 100 0.25\nnut 250 0.1\n"));
  VORN_CHECK_EQ(items.size(), 2u);
  for (std::size_t row = 0; row < items.size(); ++row) {
    VORN_CONTEXT("row " << row);
    VORN_EXPECT_GT(items[row].count, 0) << items[row].name << " has stock";
    VORN_EXPECT_LE(items[row].unit_price, 1.0);
  }
  VORN_EXPECT_EQ(items[0], (inventory::Item{"bolt", 100, 0.25}));
  VORN_EXPECT_NE(items[0].name, items[1].name);
}

VORN_CHECK_CASE(inventory, refuses_a_short_line) {
  const auto parsed = inventory::parse("bolt 100\n");
  VORN_CHECK(!parsed.has_value());
  VORN_CHECK_MSG(parsed.error().starts_with("bad line"), "the error names the line");
  VORN_EXPECT(parsed.error().find("bolt") != std::string::npos);
}

VORN_CHECK_CASE(inventory, values_the_stock) {
  const inventory::Stock stock = sample_stock();
  VORN_CAPTURE(stock.size());
  VORN_CHECK_NEAR(stock.value(), 50.0, 1e-9);
  VORN_EXPECT_NEAR(stock.value(), 50.0, 1e-9);
  VORN_CHECK_NEAR_RELATIVE(stock.value() * 1e6, 5e7, 1e-12);
  VORN_EXPECT_NEAR_RELATIVE(stock.value(), 50.0, 1e-12);
  VORN_CHECK_GE(stock.value(), 0.0);
  VORN_EXPECT_GE(stock.size(), 2u);
  VORN_CHECK_LE(stock.size(), 2u);
  VORN_CHECK_GT(stock.size(), 1u);
  // Mixed signs compare by value: -1 is below every size.
  VORN_CHECK_LT(-1, stock.size());
  VORN_EXPECT_LT(-1, stock.size());
}

VORN_CHECK_CASE(inventory, reports_what_it_cannot_do) {
  inventory::Stock stock = sample_stock();
  VORN_CHECK_THROWS(stock.find("washer"));
  VORN_EXPECT_THROWS(stock.find("washer"));
  VORN_CHECK_THROWS_AS(stock.add({"washer", -1, 0.05}), std::invalid_argument);
  VORN_EXPECT_THROWS_AS(stock.find("washer"), std::out_of_range);
  VORN_CHECK_THROWS_WITH(stock.find("washer"), "no item named washer");
  VORN_EXPECT_THROWS_WITH(stock.add({"washer", -1, 0.05}), "negative count");
  VORN_CHECK_NOTHROW(stock.find("bolt"));
  VORN_EXPECT_NOTHROW(stock.add({"washer", 0, 0.05}));
  VORN_CHECK_EQ(stock.find("washer").count, 0);
  VORN_CHECK_NE(stock.size(), 2u);
}

VORN_CHECK_CASE(inventory, counts_from_helper_threads) {
  const inventory::Stock stock = sample_stock();
  // A check on a thread the case starts counts for the case.
  std::thread helper([&] { VORN_EXPECT_EQ(stock.find("nut").count, 250); });
  helper.join();
}

VORN_CHECK_CASE(inventory, compares_c_strings_as_text_only_with_strings) {
  const std::string name = "bolt";
  const char* const c_name = name.c_str();
  VORN_CHECK_EQ(c_name, "bolt");        // a pointer and a literal: the texts
  VORN_CHECK_EQ(c_name, name);          // a pointer and a std::string: the texts
  VORN_CHECK_EQ(c_name, name.c_str());  // two pointers: the addresses
  VORN_CHECK_EQ(std::strstr("bolt and nut", "and"), "and nut");
}
