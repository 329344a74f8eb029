// Source trees that the fingerprint benchmarks hash, generated on first use
// into a private temporary directory that is removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// A fresh directory under TMPDIR (else /tmp), removed with everything in it
// when the object goes.
class TempTree {
 public:
  explicit TempTree(std::string_view label);
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// Assembly-like text of about `size` bytes: labels, instructions with
// operands (some immediates written with '#') and comments, conditional
// directives, and every `include_every` lines a quoted include of a file named
// `missing_prefix` and a number, which does not exist.
std::string assembly_text(std::size_t size, std::uint32_t seed, std::size_t include_every,
                          std::string_view missing_prefix);

// Writes the whole file or throws, which ends the benchmark run: a benchmark
// without its input has nothing to measure.
void write_file(const std::filesystem::path& path, std::string_view content);

// Reads the whole file through one descriptor into `buffer` (reused across
// calls) and returns the bytes read.
std::size_t read_file(const char* path, std::vector<std::uint8_t>& buffer);

// How a whole-file read into fresh memory gets that memory: as the library's
// reader does (operator new, ordinary 4 KiB pages), or mapped with transparent
// huge pages requested, which takes one page fault per 2 MiB instead.
enum class FreshPages { Ordinary, Huge };

// Reads the whole file into memory allocated for this call alone, passes the
// bytes to `use`, and releases the memory.
void read_file_fresh(const char* path, FreshPages pages,
                     void (*use)(void* context, const std::uint8_t* bytes, std::size_t size), void* context);

// The large single source of the throughput benchmarks.
struct LargeSource {
  std::filesystem::path path;
  std::size_t size;
};
const LargeSource& large_source();

// A root source that includes `count` small files, directly (fan-out) or each
// through the one before (chain), and the list of every file the traversal
// reads, root first.
struct SmallTree {
  std::filesystem::path root;
  std::vector<std::string> files;
  std::size_t bytes;
};
const SmallTree& fan_out_tree();
const SmallTree& chain_tree();

inline constexpr std::size_t kLargeSourceSize = std::size_t{256} << 20;
inline constexpr std::size_t kSmallFileCount = 10000;

}  // namespace bench
