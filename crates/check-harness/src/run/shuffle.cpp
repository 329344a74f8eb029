/*
 * Puts cases into an order that depends only on the seed and their names. shuffle_cases hashes the
 * names once, seeds a generator with that hash and takes one draw per position. Hashing and
 * drawing both go through siphash, which reads and writes integers byte by byte so that the host's
 * byte order has no effect.
 */
#include "run/shuffle.hpp"

#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

namespace check_harness {
namespace {

struct SipState {
  std::uint64_t v0;
  std::uint64_t v1;
  std::uint64_t v2;
  std::uint64_t v3;

  // The additions wrap modulo 2^64, and the order of the steps is part of the hash: changing it
  // changes every seeded order.
  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t block, int rounds) {
    v3 ^= block;
    for (int i = 0; i < rounds; ++i)
      round();
    v0 ^= block;
  }
};

std::uint64_t load_le64(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  // Starts from the highest byte, so bytes 01 02 followed by zeros give 0x0201.
  for (int i = 7; i >= 0; --i)
    value = (value << 8) | bytes[i];
  return value;
}

void store_le64(std::uint8_t* bytes, std::uint64_t value) {
  for (int i = 0; i < 8; ++i)
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void append_le64(std::vector<std::uint8_t>& bytes, std::uint64_t value) {
  for (int i = 0; i < 8; ++i)
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::uint64_t siphash(int compression_rounds, int finalization_rounds, std::uint64_t k0, std::uint64_t k1,
                      std::span<const std::uint8_t> bytes) {
  SipState state{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
                 k1 ^ 0x7465646279746573ULL};
  // For 20 bytes this is 16, which leaves 4 for the tail; for 16 bytes the tail carries the length
  // alone.
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t offset = 0; offset < whole; offset += 8) {
    state.compress(load_le64(bytes.data() + offset), compression_rounds);
  }
  // The last block holds the remaining bytes and, in its top byte, the
  // message length modulo 256.
  std::uint8_t tail[8] = {};
  // At most 7 bytes remain, so tail[7] is free for the length. The test also keeps memcpy away
  // from the null pointer an empty span may hold.
  if (bytes.size() > whole)
    std::memcpy(tail, bytes.data() + whole, bytes.size() - whole);
  tail[7] = static_cast<std::uint8_t>(bytes.size());
  state.compress(load_le64(tail), compression_rounds);

  state.v2 ^= 0xFF;
  for (int i = 0; i < finalization_rounds; ++i)
    state.round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

std::uint64_t siphash13(std::span<const std::uint8_t> bytes) {
  return siphash(1, 3, 0, 0, bytes);
}

std::uint64_t hash_case_names(std::span<const CheckCase> cases) {
  std::vector<std::uint8_t> encoded;
  for (const CheckCase& check : cases) {
    const std::string_view name = check.name;
    append_le64(encoded, name.size());
    encoded.insert(encoded.end(), name.begin(), name.end());
  }
  return siphash13(encoded);
}

std::uint64_t ShuffleGenerator::next() {
  std::uint8_t input[16];
  store_le64(input, state_);
  store_le64(input + 8, names_hash_);
  state_ = siphash13(input);
  return state_;
}

void shuffle_cases(std::vector<CheckCase>& cases, std::uint64_t seed) {
  // Hashed before the first swap, so the incoming order counts too: the same names in another
  // order give other draws.
  ShuffleGenerator generator(seed, hash_case_names(cases));
  const std::size_t count = cases.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t draw = generator.next();
    // Positions before i are settled. With 5 cases, i = 2 and a draw of 10, 10 % 3 is 1 and case 3
    // is chosen. The divisor is never zero because i stays below count.
    const std::size_t chosen = i + static_cast<std::size_t>(draw % (count - i));
    std::swap(cases[i], cases[chosen]);
  }
}

}  // namespace check_harness
