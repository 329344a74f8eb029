// Whole 64-byte blocks of SHA-256 (FIPS 180-4) with the processor's SHA
// instructions, many blocks per call. Nettle 3.8 compresses one block per
// call and loads and stores the state around each; over a large source that
// costs about a tenth of the hashing (fingerprint_rounds, large_file,
// library_sha256_read against openssl_read). Everything else, the partial
// blocks and the padding, stays with Nettle.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn_elf::sha256_blocks {

// Whether this processor has the instructions; false off x86-64.
[[nodiscard]] bool available() noexcept;

// Compresses `count` blocks at `data` into `state` (eight words, A to H).
// Call only when available() is true.
void compress(std::uint32_t state[8], const std::uint8_t* data, std::size_t count) noexcept;

}  // namespace vorn_elf::sha256_blocks
