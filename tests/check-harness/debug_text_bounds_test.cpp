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

}  // namespace
