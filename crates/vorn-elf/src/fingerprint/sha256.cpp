// SHA-256 over Nettle's implementation, kept out of the public header.
#include <nettle/sha2.h>

#include <new>
#include <type_traits>

#include "sha256_blocks.hpp"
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
  sha256_ctx* ctx = context(state_);
  // The whole blocks of a long run go to the block routine, many per call;
  // Nettle first completes a block it holds part of, and keeps the rest.
  if (bytes.size() >= 2 * SHA256_BLOCK_SIZE && sha256_blocks::available()) {
    if (ctx->index != 0) {
      const std::size_t fill = SHA256_BLOCK_SIZE - ctx->index;
      sha256_update(ctx, fill, bytes.data());
      bytes = bytes.subspan(fill);
    }
    const std::size_t blocks = bytes.size() / SHA256_BLOCK_SIZE;
    sha256_blocks::compress(ctx->state, bytes.data(), blocks);
    ctx->count += blocks;
    bytes = bytes.subspan(blocks * SHA256_BLOCK_SIZE);
  }
  if (!bytes.empty())
    sha256_update(ctx, bytes.size(), bytes.data());
}

void Sha256::update(std::string_view text) {
  update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::array<std::uint8_t, 32> Sha256::finalize() {
  std::array<std::uint8_t, 32> result{};
  sha256_digest(context(state_), result.size(), result.data());
  return result;
}

}  // namespace vorn_elf
