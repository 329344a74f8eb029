// Known answers of the SHA-256 digest (FIPS 180-4 examples).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorn_elf/vorn_elf.hpp"

namespace {

// High nibble goes first, so byte 0xba becomes "ba" and 32 bytes give 64 lowercase digits, the
// form the expected strings use.
std::string hex(const std::array<std::uint8_t, 32>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

struct KnownAnswer {
  std::string_view message;
  std::string_view digest;
};

// Later tests pick entries 1 and 2 by index, so new answers belong at the end.
constexpr KnownAnswer kKnownAnswers[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
};

TEST(Sha256, MatchesKnownAnswers) {
  for (const KnownAnswer& answer : kKnownAnswers) {
    vorn_elf::Sha256 digest;
    digest.update(answer.message);
    EXPECT_EQ(hex(digest.finalize()), answer.digest) << '"' << answer.message << '"';
  }
}

TEST(Sha256, PiecesInAnySplitGiveTheSameDigest) {
  const std::string_view message = kKnownAnswers[2].message;
  // The message is 56 bytes, so steps of 7 land exactly on its end: the first split leaves the
  // first piece empty, the last leaves the rest empty.
  for (std::size_t split = 0; split <= message.size(); split += 7) {
    vorn_elf::Sha256 digest;
    digest.update(message.substr(0, split));
    const std::string_view rest = message.substr(split);
    // The first piece goes in as text and the rest as a byte span, so both forms of update must
    // feed one running state.
    digest.update(std::span(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()));
    EXPECT_EQ(hex(digest.finalize()), kKnownAnswers[2].digest) << split;
  }
}

TEST(Sha256, MillionAsSpanningManyBlocks) {
  // 1000000 is 15625 * 64, so the data ends on a block boundary and the padding takes a block of
  // its own.
  const std::vector<std::uint8_t> a(1000000, 'a');
  vorn_elf::Sha256 digest;
  digest.update(a);
  EXPECT_EQ(hex(digest.finalize()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, MovedStateContinuesTheSameDigest) {
  vorn_elf::Sha256 first;
  first.update(std::string_view("ab"));
  // The two bytes taken in so far are less than a block, so the move must carry buffered input and
  // length along with the hash state.
  vorn_elf::Sha256 second(std::move(first));
  second.update(std::string_view("c"));
  EXPECT_EQ(hex(second.finalize()), kKnownAnswers[1].digest);
}

}  // namespace

// Long runs go to the processor's block routine where it has one, short ones
// to Nettle; a message fed a byte at a time never reaches the block routine,
// so it is the reference for runs of every length and start within a block.
TEST(Sha256, LongRunsMatchTheByteAtATimeDigest) {
  std::vector<std::uint8_t> message(5000);
  std::uint32_t seed = 20261217;
  for (std::uint8_t& byte : message) {
    // Unsigned arithmetic wraps modulo 2^32, and the fixed seed makes the message identical on
    // each run.
    seed = seed * 1664525 + 1013904223;
    // The top byte is used because the low bits of such a generator repeat with short periods.
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  vorn_elf::Sha256 reference;
  for (std::uint8_t byte : message)
    reference.update(std::span(&byte, 1));
  const std::string expected = hex(reference.finalize());

  // The first piece sets the offset within a 64-byte block where the runs start: 0 and 64 on a
  // boundary, 63 one byte short of it, 1 and 65 one past.
  for (const std::size_t first : {0, 1, 63, 64, 65}) {
    for (const std::size_t run : {127, 128, 129, 191, 1000, 4999}) {
      vorn_elf::Sha256 digest;
      std::span<const std::uint8_t> rest(message);
      digest.update(rest.first(first));
      rest = rest.subspan(first);
      while (!rest.empty()) {
        // The last run is cut to what remains: with first 0 and runs of 4999, the second update
        // gets a single byte.
        const std::size_t size = std::min(run, rest.size());
        digest.update(rest.first(size));
        rest = rest.subspan(size);
      }
      EXPECT_EQ(hex(digest.finalize()), expected) << "first " << first << ", runs of " << run;
    }
  }
}
