// Comparing by address: where two operands are pointers or arrays, whether
// they point at the same object, whatever they point at. A char pointer and a
// char array are compared as places here, never as text:
//
//   VORN_EXPECT_SAME(buffer.data(), kEmpty);  // the same storage, not equal text
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

namespace check_harness {

// An address, shown as one (a null one as `nullptr`).
struct Address {
  const volatile void* value = nullptr;

  std::string debug() const;
  friend bool operator==(Address left, Address right) { return left.value == right.value; }
  friend bool operator!=(Address left, Address right) { return left.value != right.value; }
};

// The address a pointer holds, or where an array starts.
template <class T>
Address address_of(const T& operand) {
  if constexpr (std::is_array_v<T>) {
    return {static_cast<const volatile void*>(operand)};
  } else if constexpr (std::is_null_pointer_v<T>) {
    return {nullptr};
  } else {
    static_assert(std::is_pointer_v<T>, "address_of takes a pointer, an array or nullptr");
    return {static_cast<const volatile void*>(operand)};
  }
}

}  // namespace check_harness
