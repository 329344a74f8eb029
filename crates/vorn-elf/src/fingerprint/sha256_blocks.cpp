/*
 * Advances a SHA-256 state over whole blocks with the x86 SHA instructions, and lets a caller find
 * out first whether the processor has them. Sha256::update asks available() and then hands
 * compress() Nettle's own state words. Padding and the count of blocks hashed stay with the
 * caller, since compress() changes nothing but the eight words.
 */
#include "sha256_blocks.hpp"

#include <atomic>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace vorn_elf::sha256_blocks {

#if defined(__x86_64__)
namespace {

// The alignment is required: compress() reads four entries at a time with an aligned load, at
// offsets that are multiples of 16 bytes.
alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

bool detect() noexcept {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0)
    return false;
  const bool ssse3 = (c & bit_SSSE3) != 0;
  const bool sse41 = (c & bit_SSE4_1) != 0;
  // This call overwrites c, so the leaf 1 flags had to be taken out before it.
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0)
    return false;
  return ssse3 && sse41 && (b & bit_SHA) != 0;
}

}  // namespace

// What the processor offers never changes, so threads that ask at once may
// each ask it and store the same answer: no lock, and no guard of a static.
bool available() noexcept {
  enum : int { kUnknown, kAbsent, kPresent };
  // Relaxed order is enough because the integer is the whole message; no other data is published
  // through it.
  static std::atomic<int> known{kUnknown};
  int answer = known.load(std::memory_order_relaxed);
  if (answer == kUnknown) {
    answer = detect() ? kPresent : kAbsent;
    known.store(answer, std::memory_order_relaxed);
  }
  return answer == kPresent;
}

// The target attribute enables these instructions for this function alone, so the rest of the
// program still runs on processors without them.
__attribute__((target("sha,sse4.1,ssse3"))) void compress(std::uint32_t state[8], const std::uint8_t* data,
                                                          std::size_t count) noexcept {
  // The instructions keep the state as two halves, A B E F and C D G H.
  const __m128i byte_order = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  const __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
  __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);

  for (; count > 0; --count, data += 64) {
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;
    // The message schedule, four words at a time, kept for the last four groups.
    __m128i words[4];
    for (int group = 0; group < 16; ++group) {
      __m128i next;
      if (group < 4) {
        // Message words are big-endian, so the shuffle reverses the bytes within each one; the
        // load accepts any alignment.
        next = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)),
                                byte_order);
      } else {
        const __m128i before_last = words[(group + 2) % 4];
        const __m128i last = words[(group + 3) % 4];
        // `words` is a ring in which the slot about to be overwritten holds the oldest four words.
        // Group 4 makes W16 to W19 from W0 to W4, W9 to W12 (the alignr) and W14 to W17, the last
        // two being made inside msg2 itself.
        next = _mm_sha256msg1_epu32(words[group % 4], words[(group + 1) % 4]);
        next = _mm_add_epi32(next, _mm_alignr_epi8(last, before_last, 4));
        next = _mm_sha256msg2_epu32(next, last);
      }
      words[group % 4] = next;
      const __m128i sum =
          _mm_add_epi32(next, _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * group)));
      // Each instruction does two rounds and returns the new A B E F, while the old A B E F serves
      // as the new C D G H. The variables thus swap roles, and the second call swaps them back.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sum);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(sum, 0x0E));
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }

  // Undoes the entry shuffles, so that memory again holds A to D, then E to H.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#else

bool available() noexcept {
  return false;
}

void compress(std::uint32_t*, const std::uint8_t*, std::size_t) noexcept {}

#endif

}  // namespace vorn_elf::sha256_blocks
