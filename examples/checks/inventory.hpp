// A small inventory, the code under test in this example suite.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace inventory {

struct Item {
  std::string name;
  std::int32_t count = 0;
  double unit_price = 0.0;

  bool operator==(const Item&) const = default;
};

// "name count price", one item per line.
std::expected<std::vector<Item>, std::string> parse(const std::string& text);

class Stock {
 public:
  // Throws std::invalid_argument for a count below zero.
  void add(const Item& item);
  // Throws std::out_of_range for an item not in stock.
  const Item& find(const std::string& name) const;
  double value() const;
  std::size_t size() const { return items_.size(); }

 private:
  std::map<std::string, Item> items_;
};

}  // namespace inventory
