// The fingerprint with files read in small pieces: whatever the piece size,
// the digest must be fed the same stream as when each file is read whole, so
// directives, CR LF pairs and long lines that cross a piece boundary count
// exactly as they do inside one piece.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "expected_stream.hpp"
#include "fingerprint/fingerprint_stream.hpp"
#include "test_support.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

namespace fs = std::filesystem;
using Digest = std::array<std::uint8_t, 32>;
using test_support::TempDir;
using vorn_elf::fingerprint::hash_in_pieces;
using vorn_elf::fingerprint::kDefaultPieceSize;

struct Traversal {
  vorn_elf::Result<void> result;
  Digest digest;
  vorn_elf::VisitedSet visited;
};

Traversal hash(const fs::path& source, std::size_t piece_size) {
  vorn_elf::Sha256 sha;
  vorn_elf::VisitedSet visited;
  auto result = hash_in_pieces(sha, source, visited, piece_size);
  return {std::move(result), sha.finalize(), std::move(visited)};
}

constexpr std::size_t kPieceSizes[] = {1, 2, 3, 5, 16, 64, 4096, kDefaultPieceSize};

// A tree with a cycle, a nested directory, CR LF lines, a line longer than
// most pieces before a directive, multi-byte white space before a '#', and a
// last line without LF: the stream is the same in pieces of every size.
TEST(FingerprintPieces, EveryPieceSizeFeedsTheSameStream) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  const std::string source = "; " + std::string(10000, '=') + "\r\n#include \"a.inc\"\r\n" +
                             "\xE3\x80\x80#\xC2\xA0include \"sub/b.inc\"\r\n" + std::string(300, ' ') +
                             "#include \"a.inc\" " + std::string(5000, '#') + "\n#include \"missing.inc\"\n" +
                             "#include \"source.S\"";
  const std::string a = "A\r\n#include \"sub/b.inc\"\r\n";
  const std::string b = "#include \"c.inc\"\n#include \"../source.S\"\r";
  const std::string c = "C";
  const fs::path path = dir.write("source.S", source);
  dir.write("a.inc", a);
  dir.write("sub/b.inc", b);
  dir.write("sub/c.inc", c);

  const Digest expected = ExpectedStream()
                              .piece(source)
                              .piece("a.inc")
                              .piece(a)
                              .piece("sub/b.inc")
                              .piece(b)
                              .piece("c.inc")
                              .piece(c)
                              .piece("../source.S")
                              .piece("sub/b.inc")
                              .piece("a.inc")
                              .piece("source.S")
                              .digest();
  for (std::size_t size : kPieceSizes) {
    SCOPED_TRACE("pieces of " + std::to_string(size));
    Traversal run = hash(path, size);
    ASSERT_TRUE(run.result.has_value()) << run.result.error().debug();
    EXPECT_EQ(run.digest, expected);
    EXPECT_EQ(run.visited.size(), 4u);
  }
}

// Sizes around a multiple of the piece, where the end of the file and the end
// of a piece meet, and a file larger than many pieces: every byte counts once.
TEST(FingerprintPieces, FilesEndingAtAndAroundAPieceBoundaryAreReadWhole) {
  constexpr std::size_t kPiece = 64;
  for (std::size_t size : {std::size_t{0}, kPiece - 1, kPiece, kPiece + 1, 2 * kPiece, 100 * kPiece + 7}) {
    SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
    TempDir dir;
    std::string content;
    for (std::size_t i = 0; i < size; ++i)
      content += static_cast<char>('a' + i % 26);
    const fs::path path = dir.write("source.S", content);
    Traversal run = hash(path, kPiece);
    ASSERT_TRUE(run.result.has_value()) << run.result.error().debug();
    EXPECT_EQ(run.digest, ExpectedStream().piece(content).digest());
  }
}

// A file that has its directive only at the very end, after a line as long
// as many pieces, still reaches its include once its own content is in.
TEST(FingerprintPieces, DirectiveAfterALineLongerThanTheBufferIsFollowed) {
  TempDir dir;
  const std::string source = std::string(3 * kDefaultPieceSize + 11, 'x') + "\n#include \"tail.inc\"\n";
  const fs::path path = dir.write("source.S", source);
  dir.write("tail.inc", "T");
  for (std::size_t size : {std::size_t{4096}, kDefaultPieceSize}) {
    SCOPED_TRACE("pieces of " + std::to_string(size));
    Traversal run = hash(path, size);
    ASSERT_TRUE(run.result.has_value()) << run.result.error().debug();
    EXPECT_EQ(run.digest, ExpectedStream().piece(source).piece("tail.inc").piece("T").digest());
  }
}

}  // namespace
