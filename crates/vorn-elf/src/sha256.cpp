// SHA-256 over Nettle's implementation.
#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf {

Sha256::Sha256() {
  sha256_init(&context_);
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
  // An empty span may hold a null pointer, so it never reaches Nettle; skipping it leaves the
  // digest unchanged.
  if (!bytes.empty())
    sha256_update(&context_, bytes.size(), bytes.data());
}

void Sha256::update(std::string_view text) {
  if (!text.empty())
    sha256_update(&context_, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
}

std::array<std::uint8_t, 32> Sha256::finalize() {
  std::array<std::uint8_t, 32> result{};
  // Nettle also resets the context here, so a later update starts a new message.
  sha256_digest(&context_, result.size(), result.data());
  return result;
}

}  // namespace vorn_elf
