// Debug texts: how a failed check shows a value. Every type a check can
// compare has one, so that a check never fails to compile for want of a
// printer; the texts are built only when a check fails.
//
// The first that applies, in order:
//   1. check_harness::DebugText<T>, specialised by the user (below);
//   2. a debug() member that returns a string;
//   3. the built-in texts: bool, characters ('a'), integers in decimal,
//      floating point in its shortest round-trip form, strings quoted (also
//      u, U and L strings, and u8 strings where C++20 gives them a type of
//      their own), pointers as addresses ("nullptr" when null),
//      std::error_code, file-system paths;
//   4. std::formatter, where the standard library has one (C++20 and later);
//   5. operator<< into a std::ostream;
//   6. ranges as "[1, 2, 3]" (nested ranges too), tuples and pairs as
//      "(1, "a")", std::optional, std::variant, enumerations by value;
//   7. anything else as its size and bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <utility>

#include "check_harness/detection.hpp"

#if __has_include(<version>)
#include <version>
#endif
#if defined(__cpp_lib_format)
#include <format>
#endif

namespace check_harness {

// The customisation point. Specialise it for any type, one of a third party
// included, without touching the type:
//
//   template <>
//   struct check_harness::DebugText<geo::Point> {
//     static std::string text(const geo::Point& p) { return "(" + std::to_string(p.x) + ", " + ... ; }
//   };
template <class T>
struct DebugText {
  using unspecialised = void;  // marks the primary template
};

template <class T>
std::string debug_text(const T& value);

namespace detail {

std::string quote(std::string_view text);
std::string error_code_debug(int value, std::string_view description);
std::string character_text(char32_t character);
std::string character_text(char character);  // a byte past ASCII shows as '\xc3'
std::string floating_text(double value);
std::string floating_text(float value);
std::string floating_text(long double value);
std::string address_text(const volatile void* address);
std::string object_bytes_text(const void* object, std::size_t size);
#if defined(__cpp_lib_char8_t)
std::string utf8_text(std::u8string_view text);
#endif
std::string utf16_text(std::u16string_view text);
std::string utf32_text(std::u32string_view text);
std::string wide_text(std::wstring_view text);
// Runs `write` on a string stream and returns what it wrote; out of line, so
// that a case file does not compile the string stream for every type.
std::string streamed_text(void (*write)(std::ostream&, const void*), const void* value);

template <class T>
using UnspecialisedMark = typename DebugText<T>::unspecialised;
template <class T>
inline constexpr bool Customised = !is_detected<UnspecialisedMark, T>;

template <class T>
using DebugMember = decltype(std::declval<const T&>().debug());
template <class T>
inline constexpr bool HasDebugMember = std::is_convertible_v<Detected<DebugMember, T>, std::string>;

template <class T>
inline constexpr bool CharacterType = std::is_same_v<T, char> || std::is_same_v<T, wchar_t> ||
#if defined(__cpp_char8_t)
                                      std::is_same_v<T, char8_t> ||
#endif
                                      std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

// An array of characters holds text up to its first NUL, or up to its extent
// when it has none: nothing past the array is ever read.
template <class T>
inline constexpr bool CharArray =
    std::is_array_v<T>&& std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>;
// The character types whose text the harness can show: char8_t needs the
// library's u8string_view.
template <class T>
inline constexpr bool ShownCharacter = std::is_same_v<T, char> || std::is_same_v<T, wchar_t> ||
#if defined(__cpp_lib_char8_t)
                                       std::is_same_v<T, char8_t> ||
#endif
                                       std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;
template <class T>
inline constexpr bool CharacterArray =
    std::rank_v<T> == 1 && std::extent_v<T> != 0 && ShownCharacter<std::remove_cv_t<std::remove_extent_t<T>>>;

template <class Character>
std::size_t text_length(const Character* text, std::size_t extent) {
  std::size_t length = 0;
  while (length < extent && text[length] != Character())
    ++length;
  return length;
}

template <class T>
std::string character_array_text(const T& array) {
  using Character = std::remove_cv_t<std::remove_extent_t<T>>;
  const std::basic_string_view<Character> text(array, text_length(array, std::extent_v<T>));
  if constexpr (std::is_same_v<Character, char>) {
    return quote(text);
  } else if constexpr (std::is_same_v<Character, wchar_t>) {
    return wide_text(text);
  } else if constexpr (std::is_same_v<Character, char16_t>) {
    return utf16_text(text);
  } else if constexpr (std::is_same_v<Character, char32_t>) {
    return utf32_text(text);
  } else {
    return utf8_text(text);
  }
}

// std::filesystem::path, recognised by its members so that the header need
// not include <filesystem>; a path is also a range of paths, which must not be
// taken apart.
template <class T>
using NativeMember = decltype(std::declval<const T&>().native());
template <class T>
using GenericStringMember = decltype(std::declval<const T&>().generic_string());
template <class T>
using StringMember = decltype(std::declval<const T&>().string());
template <class T>
inline constexpr bool PathLike = is_detected<NativeMember, T>&& is_detected<GenericStringMember, T>&&
    std::is_convertible_v<Detected<StringMember, T>, std::string>;

// Only where the standard library has <format>, from C++20 on.
template <class T>
inline constexpr bool Formattable =
#if defined(__cpp_lib_format)
    requires(const T& value) {
  std::format("{}", value);
};
#else
    false;
#endif

template <class T>
using StreamedInto = decltype(std::declval<std::ostream&>() << std::declval<const T&>());
template <class T>
inline constexpr bool Streamable = std::is_convertible_v<Detected<StreamedInto, T>, std::ostream&>;

template <class T>
using BeginOf = decltype(std::begin(std::declval<const T&>()));
template <class T>
using EndOf = decltype(std::end(std::declval<const T&>()));
template <class T>
inline constexpr bool Range = is_detected<BeginOf, T>&& is_detected<EndOf, T>;

template <class T>
using TupleSize = decltype(std::tuple_size<T>::value);
template <class T>
inline constexpr bool TupleLike = is_detected<TupleSize, T>;

// std::optional, std::expected and std::variant are recognised by their
// members, so that the header need not include theirs.
template <class T>
using ValueType = typename T::value_type;
template <class T>
using HasValueMember = decltype(std::declval<const T&>().has_value());
template <class T>
using ValueMember = decltype(std::declval<const T&>().value());
template <class T>
inline constexpr bool OptionalLike = is_detected<ValueType, T>&&
    std::is_same_v<Detected<HasValueMember, T>, bool>&& is_detected<ValueMember, T>;

template <class T>
using ErrorMember = decltype(std::declval<const T&>().error());
template <class T>
inline constexpr bool ExpectedLike = OptionalLike<T>&& is_detected<ErrorMember, T>;

template <class T>
using IndexMember = decltype(std::declval<const T&>().index());
template <class T>
using ValuelessMember = decltype(std::declval<const T&>().valueless_by_exception());
template <class T>
inline constexpr bool VariantLike = std::is_same_v<Detected<IndexMember, T>, std::size_t>&&
    std::is_same_v<Detected<ValuelessMember, T>, bool>;

template <class T>
std::string range_text(const T& range) {
  std::string text = "[";
  bool first = true;
  for (const auto& element : range) {
    if (!first)
      text += ", ";
    first = false;
    text += debug_text(element);
  }
  return text + "]";
}

template <class T>
std::string tuple_text(const T& tuple) {
  std::string text = "(";
  std::apply(
      [&text](const auto&... elements) {
        bool first = true;
        ((text += first ? "" : ", ", text += debug_text(elements), first = false), ...);
      },
      tuple);
  return text + ")";
}

template <class T>
std::string pointer_text(T pointer) {
  if constexpr (std::is_function_v<std::remove_pointer_t<T>>) {
    return address_text(reinterpret_cast<const volatile void*>(pointer));
  } else {
    return address_text(pointer);
  }
}

}  // namespace detail

template <class T>
std::string debug_text(const T& value) {
  using namespace detail;
  if constexpr (Customised<T>) {
    return DebugText<T>::text(value);
  } else if constexpr (HasDebugMember<T>) {
    return value.debug();
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return "nullptr";
  } else if constexpr (std::is_same_v<T, char>) {
    return character_text(value);
  } else if constexpr (CharacterType<T>) {
    return character_text(static_cast<char32_t>(value));
  } else if constexpr (std::is_integral_v<T>) {
    return std::to_string(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return floating_text(value);
  } else if constexpr (CharacterArray<T>) {
    return character_array_text(value);
  } else if constexpr (std::is_pointer_v<T> || std::is_member_pointer_v<T>) {
    // Never the text behind a char pointer: nothing says where it ends.
    if constexpr (std::is_member_pointer_v<T>) {
      return object_bytes_text(&value, sizeof value);
    } else {
      return pointer_text(value);
    }
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return quote(std::string_view(value));
#if defined(__cpp_lib_char8_t)
  } else if constexpr (std::is_convertible_v<const T&, std::u8string_view>) {
    return utf8_text(std::u8string_view(value));
#endif
  } else if constexpr (std::is_convertible_v<const T&, std::u16string_view>) {
    return utf16_text(std::u16string_view(value));
  } else if constexpr (std::is_convertible_v<const T&, std::u32string_view>) {
    return utf32_text(std::u32string_view(value));
  } else if constexpr (std::is_convertible_v<const T&, std::wstring_view>) {
    return wide_text(std::wstring_view(value));
  } else if constexpr (std::is_same_v<T, std::error_code>) {
    return error_code_debug(value.value(), value.message());
  } else if constexpr (PathLike<T>) {
    return quote(value.string());
  } else if constexpr (Formattable<T>) {
#if defined(__cpp_lib_format)
    return std::format("{}", value);
#endif
  } else if constexpr (Streamable<T>) {
    return streamed_text([](std::ostream& out, const void* object) { out << *static_cast<const T*>(object); },
                         &value);
  } else if constexpr (Range<T>) {
    return range_text(value);
  } else if constexpr (ExpectedLike<T>) {
    if (!value.has_value())
      return "unexpected(" + debug_text(value.error()) + ")";
    if constexpr (std::is_void_v<typename T::value_type>) {
      return "expected()";
    } else {
      return "expected(" + debug_text(*value) + ")";
    }
  } else if constexpr (OptionalLike<T>) {
    return value.has_value() ? "optional(" + debug_text(*value) + ")" : "nullopt";
  } else if constexpr (VariantLike<T>) {
    if (value.valueless_by_exception())
      return "valueless variant";
    // Found by argument-dependent lookup, in the header the variant came from.
    return visit([](const auto& held) { return debug_text(held); }, value);
  } else if constexpr (TupleLike<T>) {
    return tuple_text(value);
  } else if constexpr (std::is_enum_v<T>) {
    return std::to_string(static_cast<std::underlying_type_t<T>>(value));
  } else {
    return object_bytes_text(&value, sizeof value);
  }
}

}  // namespace check_harness
