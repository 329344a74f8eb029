// The per-case capture buffer: bytes come back whole and in order however the
// writes fall across its internal chunks.
#include "capture/capture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string numbered_bytes(std::size_t size, std::size_t seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 31 + seed) % 251);
  return bytes;
}

TEST(CaptureBuffer, GivesBackEveryByteInOrderAcrossChunks) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::vector<std::vector<std::size_t>> write_patterns = {
      {},                                 // nothing written
      {5},                                // one small write
      {kMiB - 1, 1, 1},                   // filling the first chunk exactly, then past it
      {3 * kMiB + 7},                     // one write larger than a chunk
      {10, 2 * kMiB, 10, kMiB, kMiB, 3},  // small, huge, small, chunk-sized
  };
  for (const std::vector<std::size_t>& writes : write_patterns) {
    check_harness::CaptureBuffer buffer;
    std::string expected;
    for (std::size_t size : writes) {
      const std::string bytes = numbered_bytes(size, expected.size());
      buffer.append(bytes);
      expected += bytes;
    }
    // Compared as truth values: a failure should not print megabytes.
    EXPECT_TRUE(buffer.copy() == expected) << writes.size() << " writes";
    EXPECT_TRUE(buffer.take() == expected) << writes.size() << " writes";
    EXPECT_EQ(buffer.take(), "") << "taking empties the buffer";
    buffer.append("again");
    EXPECT_EQ(buffer.take(), "again");
  }
}

}  // namespace
