// A small library under check: shapes, a stack and a parser.
#pragma once

#include <cmath>
#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point& other) const { return x == other.x && y == other.y; }
  bool operator!=(const Point& other) const { return !(*this == other); }
};

// Shown in failures through PrintTo, as GoogleTest looks for it.
inline void PrintTo(const Point& point, std::ostream* out) {
  *out << "(" << point.x << ", " << point.y << ")";
}

// The differences may be negative, which hypot ignores: (0, 0) to (3, 4) gives hypot(-3, -4), or
// 5.
inline double distance(Point a, Point b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

template <class T>
class Stack {
 public:
  void push(T value) { items_.push_back(std::move(value)); }
  // Tests for an empty stack first, because back() on an empty vector is undefined. The value is
  // copied out before pop_back destroys the element.
  T pop() {
    if (items_.empty())
      throw std::out_of_range("pop from an empty stack");
    T value = items_.back();
    items_.pop_back();
    return value;
  }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

 private:
  std::vector<T> items_;
};

// The digits are contiguous in the character set, so '7' - '0' is 7; anything outside that range
// throws.
inline int parse_digit(char c) {
  if (c < '0' || c > '9')
    throw std::invalid_argument(std::string("not a digit: ") + c);
  return c - '0';
}
