// The fingerprint traversal with the size of its read buffer as a parameter,
// so tests can make every line and every CR LF pair cross a piece boundary.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "lookup_folders.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf::fingerprint {

// Large enough that a read costs little per byte, small enough that each
// piece is still in the L2 cache when the scanner and the digest go over it.
inline constexpr std::size_t kDefaultPieceSize = std::size_t{128} << 10;

// hash_local_source, reading each file in pieces of `piece_size` bytes (at
// least 1) through one buffer. With `entered`, the canonical path of each
// file entered is appended to it, in the order the files entered the digest;
// with `folders`, the source and every include path looked up are watched.
[[nodiscard]] Result<void> hash_in_pieces(Sha256& digest, const std::filesystem::path& source,
                                          VisitedSet& visited, std::size_t piece_size,
                                          std::vector<std::filesystem::path>* entered = nullptr,
                                          LookupFolders* folders = nullptr);

}  // namespace vorn_elf::fingerprint
