// Parameterised cases: one case per row of a table, or per row a generator
// function returns.
//
//   #include <check_harness/parameterised.hpp>
//
//   struct Rounding { std::uint64_t value, alignment, expected; };
//   const check_harness::Row<Rounding> kRoundings[] = {
//       {"already aligned", {16, 16, 16}},
//       {"one past", {17, 16, 32}},
//   };
//
//   VORN_CASE_TABLE(alignment, rounds_up, kRoundings, const Rounding& row) {
//     VORN_CHECK_EQ(align(row.value, row.alignment), row.expected);
//   }
//
// registers "alignment::rounds_up::already aligned" and
// "alignment::rounds_up::one past". Each row is a case of its own: filtered,
// run on its own thread, listed and reported on its own. A row's label is the
// Row's label, else the row's own `label` member, else its index in the table.
// The table is read when the registered cases are first asked for (in main,
// not during static initialisation), so it may be a global defined in any
// file, or a function returning a container of rows.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "check_harness/case_traits.hpp"
#include "check_harness/registration.hpp"

namespace check_harness {

template <class T>
struct Row {
  std::string label;
  T value;
};

namespace detail {

// One expanded row, type-erased for the registry.
struct RowEntry {
  std::string label{};
  std::shared_ptr<const void> context{};
  void (*body)(const void* context, Bench& bench) = nullptr;
};

bool register_table(const char* name, std::function<std::vector<RowEntry>()> expand, SourceLocation location);

template <class T, class = void>
struct HasLabelMember : std::false_type {};
template <class T>
struct HasLabelMember<T, std::void_t<decltype(std::string(std::declval<const T&>().label))>>
    : std::true_type {};

template <class T>
struct IsRow : std::false_type {};
template <class T>
struct IsRow<Row<T>> : std::true_type {};

template <class Value, class Param>
struct RowCase {
  Value value;
  void (*body)(Param);

  static void run(const void* context, Bench& /*bench*/) {
    const RowCase& row = *static_cast<const RowCase*>(context);
    row.body(row.value);
  }
};

template <class Param, class Element>
RowEntry make_row_entry(const Element& element, std::size_t index, void (*body)(Param)) {
  using Value = std::remove_cv_t<std::remove_reference_t<Param>>;
  RowEntry entry;
  if constexpr (IsRow<Element>::value) {
    entry.label = element.label;
    entry.context = std::make_shared<const RowCase<Value, Param>>(RowCase<Value, Param>{element.value, body});
  } else {
    if constexpr (HasLabelMember<Element>::value) {
      entry.label = std::string(element.label);
    } else {
      entry.label = std::to_string(index);
    }
    entry.context = std::make_shared<const RowCase<Value, Param>>(RowCase<Value, Param>{element, body});
  }
  entry.body = &RowCase<Value, Param>::run;
  return entry;
}

// The rows of a table, or of what a generator function returns.
template <class Param, class Source>
std::vector<RowEntry> rows_of(const Source& source, void (*body)(Param)) {
  std::vector<RowEntry> entries;
  std::size_t index = 0;
  if constexpr (std::is_invocable_v<const Source&>) {
    for (const auto& element : source())
      entries.push_back(make_row_entry(element, index++, body));
  } else {
    for (const auto& element : source)
      entries.push_back(make_row_entry(element, index++, body));
  }
  return entries;
}

}  // namespace detail
}  // namespace check_harness

// Defines the body shared by every row and registers "module::name::label"
// for each row of `rows` (a table, or a function returning one). `parameter`
// declares the row as the body sees it, e.g. `const Rounding& row`.
#define VORN_CASE_TABLE(module, name, rows, parameter)                                                   \
  static void VORN_CHECK_CASE_JOIN_(module, name)(parameter);                                            \
  [[maybe_unused]] static const bool VORN_CHECK_CASE_FLAG_(module, name) =                               \
      ::check_harness::detail::register_table(                                                           \
          #module "::" #name,                                                                            \
          [] { return ::check_harness::detail::rows_of((rows), &VORN_CHECK_CASE_JOIN_(module, name)); }, \
          VORN_SOURCE_LOCATION_());                                                                      \
  static void VORN_CHECK_CASE_JOIN_(module, name)(parameter)
