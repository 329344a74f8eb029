/*
 * Reads items from text and keeps a stock of them in a map keyed by name, which lookups and the
 * total value read. Parsing and stocking are separate: parsed items enter a stock only through
 * add.
 */
#include "inventory.hpp"

#include <sstream>

namespace inventory {

std::expected<std::vector<Item>, std::string> parse(const std::string& text) {
  std::vector<Item> items;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Item item;
    // Fields split at white space, so a name is one word; text after the price is ignored, and an
    // empty line is an error.
    if (!(fields >> item.name >> item.count >> item.unit_price))
      return std::unexpected("bad line: " + line);
    items.push_back(item);
  }
  return items;
}

void Stock::add(const Item& item) {
  if (item.count < 0)
    throw std::invalid_argument("negative count for " + item.name);
  // Adding a name again replaces its item; counts are not summed.
  items_[item.name] = item;
}

const Item& Stock::find(const std::string& name) const {
  const auto found = items_.find(name);
  if (found == items_.end())
    throw std::out_of_range("no item named " + name);
  return found->second;
}

double Stock::value() const {
  double total = 0;
  for (const auto& [name, item] : items_)
    total += item.count * item.unit_price;
  return total;
}

}  // namespace inventory
