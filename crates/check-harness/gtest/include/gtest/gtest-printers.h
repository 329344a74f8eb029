// How values are shown in failures: PrintTo(value, ostream*) where the type
// has one, else operator<<, else as a container or tuple, else the harness's
// debug text (which shows anything, by its bytes at worst).
#pragma once

#include <cstddef>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <check_harness/debug_text.hpp>

namespace testing {
namespace internal {
namespace printing {

// Unqualified PrintTo finds the type's own through argument-dependent lookup.
void PrintTo();

// The probe uses a const value and an ostream pointer. The PrintTo declared above takes no
// arguments, so it cannot answer the probe itself.
template <class T, class = void>
struct HasPrintTo : std::false_type {};
template <class T>
struct HasPrintTo<T, std::void_t<decltype(PrintTo(std::declval<const T&>(), std::declval<std::ostream*>()))>>
    : std::true_type {};

template <class T, class = void>
struct HasStreaming : std::false_type {};
template <class T>
struct HasStreaming<T, std::void_t<decltype(std::declval<std::ostream&>() << std::declval<const T&>())>>
    : std::true_type {};

// std::begin and std::end accept built-in arrays as well as classes with members of those names.
template <class T, class = void>
struct IsContainer : std::false_type {};
template <class T>
struct IsContainer<T, std::void_t<decltype(std::begin(std::declval<const T&>())),
                                  decltype(std::end(std::declval<const T&>()))>> : std::true_type {};

// Only std::tuple and std::pair count; other types that work with std::get do not.
template <class T>
struct IsTupleLike : std::false_type {};
template <class... Ts>
struct IsTupleLike<std::tuple<Ts...>> : std::true_type {};
template <class A, class B>
struct IsTupleLike<std::pair<A, B>> : std::true_type {};

// Declared ahead because print_tuple and print call each other.
template <class T>
void print(const T& value, std::ostream& out);

template <class Tuple, std::size_t... I>
void print_tuple(const Tuple& value, std::ostream& out, std::index_sequence<I...>) {
  // The fold runs from left to right and puts a comma before each element but the first. An empty
  // tuple gives ().
  out << "(";
  ((out << (I == 0 ? "" : ", "), print(std::get<I>(value), out)), ...);
  out << ")";
}

template <class T>
void print(const T& value, std::ostream& out) {
  // The order of the branches decides for types that fit several. Strings, numbers and pointers
  // can be streamed too, so they must be caught before the streaming branch, and a container with
  // its own operator<< is streamed and not listed.
  if constexpr (HasPrintTo<T>::value) {
    PrintTo(value, &out);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view> || std::is_arithmetic_v<T> ||
                       std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
    out << check_harness::debug_text(value);
  } else if constexpr (HasStreaming<T>::value) {
    out << value;
  } else if constexpr (IsTupleLike<T>::value) {
    print_tuple(value, out, std::make_index_sequence<std::tuple_size_v<T>>{});
  } else if constexpr (IsContainer<T>::value) {
    out << "{";
    std::size_t count = 0;
    for (const auto& element : value) {
      out << (count == 0 ? " " : ", ");
      // At most 32 elements are shown. The 33rd is replaced by an ellipsis and ends the loop, so a
      // huge container cannot flood the message.
      if (++count > 32) {
        out << "...";
        break;
      }
      print(element, out);
    }
    // An empty container shows as {} with no space inside.
    out << (count == 0 ? "}" : " }");
  } else {
    out << check_harness::debug_text(value);
  }
}

}  // namespace printing
}  // namespace internal

template <class T>
std::string PrintToString(const T& value) {
  std::ostringstream out;
  internal::printing::print(value, out);
  return out.str();
}

template <class T>
void UniversalPrint(const T& value, std::ostream* out) {
  // The stream is dereferenced unchecked and must not be null.
  internal::printing::print(value, *out);
}

}  // namespace testing
