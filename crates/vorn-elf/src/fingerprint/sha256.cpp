// SHA-256 over Nettle's implementation, kept out of the public header.
#include <nettle/sha2.h>

#include <new>
#include <type_traits>

#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf {
namespace {

// The header reserves storage for the context without seeing its type.
static_assert(sizeof(sha256_ctx) <= Sha256::kStateSize, "Sha256 storage too small for Nettle's sha256_ctx");
static_assert(alignof(sha256_ctx) <= Sha256::kStateAlignment, "Sha256 storage under-aligned for sha256_ctx");
static_assert(std::is_trivially_copyable_v<sha256_ctx>, "moving a Sha256 copies its state bytes");

sha256_ctx* context(unsigned char* state) {
  return std::launder(reinterpret_cast<sha256_ctx*>(state));
}

}  // namespace

Sha256::Sha256() {
  sha256_init(new (state_) sha256_ctx);
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty())
    sha256_update(context(state_), bytes.size(), bytes.data());
}

void Sha256::update(std::string_view text) {
  if (!text.empty())
    sha256_update(context(state_), text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
}

std::array<std::uint8_t, 32> Sha256::finalize() {
  std::array<std::uint8_t, 32> result{};
  sha256_digest(context(state_), result.size(), result.data());
  return result;
}

}  // namespace vorn_elf
