// SipHash and the seeded case order. The expected values come from a separate
// implementation written straight from the algorithm's definition (below),
// which also reproduces the SipHash-2-4 vector published with the algorithm.
//
//   M = (1 << 64) - 1
//   def rotl(x, b): return ((x << b) | (x >> (64 - b))) & M
//   def sipround(v):
//       v0, v1, v2, v3 = v
//       v0 = (v0 + v1) & M; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32)
//       v2 = (v2 + v3) & M; v3 = rotl(v3, 16); v3 ^= v2
//       v0 = (v0 + v3) & M; v3 = rotl(v3, 21); v3 ^= v0
//       v2 = (v2 + v1) & M; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32)
//       return [v0, v1, v2, v3]
//   def siphash(c, d, k0, k1, data):
//       v = [k0 ^ 0x736f6d6570736575, k1 ^ 0x646f72616e646f6d,
//            k0 ^ 0x6c7967656e657261, k1 ^ 0x7465646279746573]
//       padded = data + bytes((8 - (len(data) + 1) % 8) % 8) + bytes([len(data) & 0xff])
//       for i in range(0, len(padded), 8):
//           m = int.from_bytes(padded[i:i+8], 'little')
//           v[3] ^= m
//           for _ in range(c): v = sipround(v)
//           v[0] ^= m
//       v[2] ^= 0xff
//       for _ in range(d): v = sipround(v)
//       return v[0] ^ v[1] ^ v[2] ^ v[3]
//   def names_hash(names):
//       return siphash(1, 3, 0, 0, b''.join(len(n).to_bytes(8, 'little') + n for n in names))
//   def shuffle(names, seed):
//       h = names_hash(names); state = seed; out = list(names)
//       for i in range(len(out)):
//           state = siphash(1, 3, 0, 0, state.to_bytes(8, 'little') + h.to_bytes(8, 'little'))
//           j = i + state % (len(out) - i)
//           out[i], out[j] = out[j], out[i]
//       return out
#include "run/shuffle.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace {

using check_harness::CheckCase;

std::vector<std::uint8_t> counting_bytes(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

constexpr std::uint64_t kKey0 = 0x0706050403020100ULL;  // key bytes 00..0f, little-endian
constexpr std::uint64_t kKey1 = 0x0f0e0d0c0b0a0908ULL;

TEST(SipHash, ReproducesThePublishedTwoFourVector) {
  EXPECT_EQ(check_harness::siphash(2, 4, kKey0, kKey1, counting_bytes(15)), 0xa129ca6149be45e5ULL);
}

TEST(SipHash, OneThreeWithZeroKeyAcrossBlockBoundaries) {
  struct Vector {
    std::size_t length;
    std::uint64_t hash;
  };
  const Vector vectors[] = {
      {0, 0xd1fba762150c532cULL},  {1, 0x68a914128e01e473ULL},  {7, 0x2f098ab0c751325aULL},
      {8, 0xead411e67ebe2eeaULL},  {9, 0x75927f9d95124362ULL},  {15, 0xf30eb725bb91c9eaULL},
      {16, 0x8972188433a5c5b7ULL}, {63, 0x385d3e39e5f37359ULL}, {64, 0x75e05fd5bbc870c6ULL},
  };
  for (const Vector& vector : vectors) {
    EXPECT_EQ(check_harness::siphash13(counting_bytes(vector.length)), vector.hash)
        << "length " << vector.length;
  }
  EXPECT_EQ(check_harness::siphash(1, 3, kKey0, kKey1, counting_bytes(15)), 0xd320d86d2a519956ULL);
}

std::vector<CheckCase> cases_named(const std::vector<const char*>& names) {
  std::vector<CheckCase> cases;
  for (const char* name : names) {
    CheckCase check;
    check.name = name;
    cases.push_back(check);
  }
  return cases;
}

std::vector<std::string> names_of(const std::vector<CheckCase>& cases) {
  std::vector<std::string> names;
  for (const CheckCase& check : cases)
    names.emplace_back(check.name);
  return names;
}

TEST(Shuffle, HashesTheNamesWithTheirLengths) {
  const auto cases = cases_named({"tests::a", "tests::b", "tests::c", "tests::d", "tests::e", "tests::f"});
  EXPECT_EQ(check_harness::hash_case_names(cases), 0xf6b431e6df48ab8eULL);
  EXPECT_NE(check_harness::hash_case_names(cases_named({"ab", "c"})),
            check_harness::hash_case_names(cases_named({"a", "bc"})));
}

TEST(Shuffle, SeedGivesTheSameOrderEveryTime) {
  struct Expected {
    std::uint64_t seed;
    std::vector<std::string> order;
  };
  const Expected table[] = {
      {0, {"tests::b", "tests::f", "tests::a", "tests::e", "tests::d", "tests::c"}},
      {1, {"tests::c", "tests::f", "tests::e", "tests::a", "tests::d", "tests::b"}},
      {42, {"tests::a", "tests::d", "tests::f", "tests::e", "tests::b", "tests::c"}},
      {0xffffffffffffffffULL, {"tests::b", "tests::f", "tests::e", "tests::c", "tests::d", "tests::a"}},
  };
  for (const Expected& expected : table) {
    auto cases = cases_named({"tests::a", "tests::b", "tests::c", "tests::d", "tests::e", "tests::f"});
    check_harness::shuffle_cases(cases, expected.seed);
    EXPECT_EQ(names_of(cases), expected.order) << "seed " << expected.seed;
  }
}

TEST(Shuffle, EmptyAndSingleListsStayAsTheyAre) {
  std::vector<CheckCase> none;
  check_harness::shuffle_cases(none, 7);
  EXPECT_TRUE(none.empty());
  auto one = cases_named({"tests::only"});
  check_harness::shuffle_cases(one, 7);
  EXPECT_EQ(names_of(one), std::vector<std::string>{"tests::only"});
}

}  // namespace
