// The digest a traversal must give, built from the byte stream it must feed:
// contents and names, each followed by one 0x00, hashed as the stream is
// built so that long streams stay small.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "vorn_elf/vorn_elf.hpp"

class ExpectedStream {
 public:
  ExpectedStream& piece(std::string_view text) {
    sha_.update(text);
    sha_.update(std::string_view("\0", 1));
    return *this;
  }
  std::array<std::uint8_t, 32> digest() { return sha_.finalize(); }

 private:
  vorn_elf::Sha256 sha_;
};
