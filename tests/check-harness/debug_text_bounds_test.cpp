// Printing a failed comparison reads no byte that the comparison did not:
// pointers show as addresses, arrays and views up to their ends. Buffers of
// random length and contents, without terminators, on the heap, so that the
// address sanitizer reports any read past one.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "check_harness/check_harness.hpp"

namespace {

bool fails(const std::function<void()>& check) {
  try {
    check();
  } catch (const check_harness::CheckFailure& failure) {
    return !failure.message.empty();
  }
  return false;
}

std::string failure_message(const std::function<void()>& check) {
  try {
    check();
  } catch (const check_harness::CheckFailure& failure) {
    return failure.message;
  }
  return "";
}

TEST(DebugTextBounds, PointersAndRangesNeverReadPastWhatWasCompared) {
  std::mt19937 random(20);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t size = random() % 40 + 1;
    const auto buffer = std::make_unique<char[]>(size);  // no terminator
    for (std::size_t index = 0; index < size; ++index)
      buffer[index] = static_cast<char>(random() % 256);
    const std::size_t at = random() % size;
    const char* const inside = buffer.get() + at;
    const char* const other = buffer.get() + (at + 1) % size;
    const std::string_view view(buffer.get(), size);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(buffer.get()), size);
    const std::string text(view);

    EXPECT_EQ(fails([&] { VORN_CHECK_EQ(inside, other); }), size > 1);
    EXPECT_TRUE(fails([&] { VORN_CHECK_NE(inside, inside); }));
    EXPECT_TRUE(fails([&] { VORN_CHECK_LT(inside, inside); }));
    EXPECT_TRUE(fails([&] { VORN_CHECK_NE(view, text); }));
    EXPECT_EQ(check_harness::debug_text(bytes.subspan(at)).front(), '[');
    EXPECT_TRUE(fails([&] { VORN_CHECK_EQ(view.substr(at), "\x01\x02 none of these"); }) ||
                view.substr(at) == "\x01\x02 none of these");
    // A C string against a string reads to its terminator: give it one.
    const std::string terminated(view.substr(at));
    EXPECT_EQ(fails([&] { VORN_CHECK_EQ(terminated.c_str(), view.substr(at)); }),
              terminated.find('\0') != std::string::npos);
  }
}

// Arrays on the stack, without a terminator, of every character type: the
// address sanitizer's red zone sits right after each, so a read past one
// fails the test.
template <class Character>
class CharacterArrayBounds : public testing::Test {};

#if defined(__cpp_char8_t)
using CharacterTypes = testing::Types<char, wchar_t, char8_t, char16_t, char32_t>;
#else
using CharacterTypes = testing::Types<char, wchar_t, char16_t, char32_t>;
#endif
TYPED_TEST_SUITE(CharacterArrayBounds, CharacterTypes);

TYPED_TEST(CharacterArrayBounds, ShowsTheArrayWithinItsExtent) {
  const TypeParam unterminated[3] = {TypeParam('a'), TypeParam('b'), TypeParam('c')};
  const TypeParam terminated[4] = {TypeParam('a'), TypeParam(0), TypeParam('c'), TypeParam(0)};
  EXPECT_NE(check_harness::debug_text(unterminated).find("\"abc\""), std::string::npos);
  EXPECT_NE(check_harness::debug_text(terminated).find("\"a\""), std::string::npos);
  // A char array against a char pointer compares as pointers (below).
  if constexpr (!std::is_same_v<TypeParam, char>) {
    const TypeParam* const none = nullptr;
    EXPECT_NE(failure_message([&] { VORN_CHECK_EQ(unterminated, none); }).find("\"abc\""), std::string::npos);
  }
}

// A C string against a char array compares as text only when the array holds
// its terminator; otherwise as the two pointers, shown as addresses.
TEST(CharacterArrayBounds, CStringAgainstAnArrayWithoutTerminatorComparesAsPointers) {
  const char* const text = "abc";
  const char unterminated[3] = {'a', 'b', 'c'};
  const char terminated[4] = {'a', 'b', 'c', '\0'};
  const std::string message = failure_message([&] { VORN_CHECK_EQ(text, unterminated); });
  // Quoted: an address's hex digits may spell abc.
  EXPECT_EQ(message.find("\"abc\""), std::string::npos) << message;
  EXPECT_NE(message.find("0x"), std::string::npos) << message;
  EXPECT_FALSE(fails([&] { VORN_CHECK_NE(unterminated, text); }));
  EXPECT_FALSE(fails([&] { VORN_CHECK_EQ(text, terminated); }));
  EXPECT_FALSE(fails([&] { VORN_CHECK_EQ(terminated, text); }));
  EXPECT_TRUE(fails([&] { VORN_CHECK_LT(text, terminated); }));
  // Against a string the array still reads as text, up to its extent.
  EXPECT_FALSE(fails([&] { VORN_CHECK_EQ(std::string("abc"), unterminated); }));
}

}  // namespace
