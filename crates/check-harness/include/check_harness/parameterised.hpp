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
#include <typeinfo>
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
  std::string label;
  std::shared_ptr<const void> context;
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

// Rows written apart from their case's body (VORN_ROW_CASE and VORN_CASE_ROWS).
struct AddedRow {
  std::string label;
  std::shared_ptr<const void> value;
};
using RowBody = void (*)(const void* value);

bool register_row_body(std::string table, const std::type_info& type, RowBody body, SourceLocation location);
bool register_added_rows(std::string table, const std::type_info& type,
                         std::function<std::vector<AddedRow>()> rows, SourceLocation location);

template <class T, void (*Body)(const T&)>
void call_row_body(const void* value) {
  Body(*static_cast<const T*>(value));
}

template <class T, class Table>
void add_each_row(std::vector<AddedRow>& rows, const Table& table) {
  std::size_t index = 0;
  for (const auto& element : table) {
    using Element = std::remove_cv_t<std::remove_reference_t<decltype(element)>>;
    if constexpr (IsRow<Element>::value) {
      rows.push_back({element.label, std::make_shared<const T>(element.value)});
    } else if constexpr (HasLabelMember<Element>::value) {
      rows.push_back({std::string(element.label), std::make_shared<const T>(element)});
    } else {
      rows.push_back({std::to_string(index), std::make_shared<const T>(element)});
    }
    ++index;
  }
}

// `make` returns a table, or a function that returns one.
template <class T, class Make>
std::vector<AddedRow> added_rows_of(const Make& make) {
  std::vector<AddedRow> rows;
  decltype(auto) made = make();
  if constexpr (std::is_invocable_v<decltype(made)>) {
    add_each_row<T>(rows, made());
  } else {
    add_each_row<T>(rows, made);
  }
  return rows;
}

}  // namespace detail

// Adds rows to the case `table`, whose body VORN_ROW_CASE defined, in this or
// any other file: each row becomes the case "{table}::{label}", labelled as
// VORN_CASE_TABLE labels its rows. `make` returns the table (or a function
// that returns it) and is called when the cases are first asked for, not
// during static initialisation. Rows of a type other than the body's, or for
// a table that has no body, become cases that fail.
template <class T, class Make>
bool add_rows(std::string table, Make make, SourceLocation location) {
  return detail::register_added_rows(
      std::move(table), typeid(T), [make = std::move(make)] { return detail::added_rows_of<T>(make); },
      location);
}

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

// The body of the case "module::name" whose rows are written elsewhere, with
// VORN_CASE_ROWS, in any file and any number of times; it sees each row as
// `const Type& row`:
//   VORN_ROW_CASE(codec, round_trips, Sample, sample) { VORN_CHECK_EQ(decode(encode(sample)), sample); }
//   VORN_CASE_ROWS(codec, round_trips, Sample, kUtf8Samples);   // in another file
#define VORN_ROW_CASE(module, name, Type, row)                                                 \
  static void VORN_CHECK_CASE_JOIN_(module, name)(const Type& row);                            \
  [[maybe_unused]] static const bool VORN_CHECK_CASE_FLAG_(module, name) =                     \
      ::check_harness::detail::register_row_body(                                              \
          #module "::" #name, typeid(Type),                                                    \
          &::check_harness::detail::call_row_body<Type, &VORN_CHECK_CASE_JOIN_(module, name)>, \
          VORN_SOURCE_LOCATION_());                                                            \
  static void VORN_CHECK_CASE_JOIN_(module, name)(const Type& row)

#define VORN_CASE_ROWS_JOIN2_(a, b) a##b
#define VORN_CASE_ROWS_JOIN_(a, b) VORN_CASE_ROWS_JOIN2_(a, b)
// Adds the rows of `rows` (a table, or a function returning one) to the case
// "module::name" that VORN_ROW_CASE defines.
#define VORN_CASE_ROWS(module, name, Type, rows)                                          \
  [[maybe_unused]] static const bool VORN_CASE_ROWS_JOIN_(vorn_case_rows_, __COUNTER__) = \
      ::check_harness::add_rows<Type>(                                                    \
          #module "::" #name, []() -> decltype(auto) { return (rows); }, VORN_SOURCE_LOCATION_())
