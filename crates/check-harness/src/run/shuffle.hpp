// Random case order that a seed reproduces: the same seed and the same kept
// names give the same order on every machine.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "check_harness/check_harness.hpp"

namespace check_harness {

// SipHash with `compression_rounds` rounds per 8-byte block and
// `finalization_rounds` at the end, over `bytes` with the key (k0, k1).
std::uint64_t siphash(int compression_rounds, int finalization_rounds, std::uint64_t k0, std::uint64_t k1,
                      std::span<const std::uint8_t> bytes);

// SipHash-1-3 with an all-zero key.
std::uint64_t siphash13(std::span<const std::uint8_t> bytes);

// The hash of the kept names that the permutation mixes in: SipHash-1-3 over,
// for each name in order, its byte length as an 8-byte little-endian word
// followed by its bytes. The lengths keep ["ab", "c"] apart from ["a", "bc"].
std::uint64_t hash_case_names(std::span<const CheckCase> cases);

// Each draw replaces the state by SipHash-1-3 over the state and the names'
// hash, both as 8-byte little-endian words, and yields the new state.
class ShuffleGenerator {
 public:
  ShuffleGenerator(std::uint64_t seed, std::uint64_t names_hash) : state_(seed), names_hash_(names_hash) {}
  std::uint64_t next();

 private:
  std::uint64_t state_;
  std::uint64_t names_hash_;
};

// For each position i from the first, swaps in the case at
// i + (draw modulo the number of cases from i on).
void shuffle_cases(std::vector<CheckCase>& cases, std::uint64_t seed);

}  // namespace check_harness
