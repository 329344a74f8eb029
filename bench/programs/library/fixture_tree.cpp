/*
 * Generates the assembly-like sources that the benchmarks hash, and reads files back for the
 * floors. The text depends only on fixed seeds and sizes, so every run hashes the same bytes. Each
 * fixture is built on first request and kept in a function-local static, beside a static TempTree
 * that owns its directory. The directory is declared first, so it exists before the files are
 * written and is removed only after the fixture object is gone. The read helpers take the size
 * from fstat and return or pass on the count of bytes actually read.
 */
#include "fixture_tree.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <system_error>

namespace bench {
namespace {

// An empty TMPDIR counts as unset; both fall back to /tmp.
std::filesystem::path temporary_directory() {
  const char* configured = std::getenv("TMPDIR");
  return configured != nullptr && *configured != '\0' ? std::filesystem::path(configured)
                                                      : std::filesystem::path("/tmp");
}

// Reads errno when it runs, so call it straight after the failed system call, before another call
// can overwrite the value.
[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::system_category(), what);
}

// Five digits, zero-padded: file names sort the way they are numbered.
std::string numbered(std::string_view prefix, std::size_t number, std::string_view suffix) {
  char digits[16];
  // For example, prefix "small_", number 7 and suffix ".inc" give "small_00007.inc".
  std::snprintf(digits, sizeof digits, "%05zu", number);
  std::string name(prefix);
  name += digits;
  name += suffix;
  return name;
}

}  // namespace

TempTree::TempTree(std::string_view label) {
  std::string pattern =
      (temporary_directory() / ("vorn-elf-bench-" + std::string(label) + "-XXXXXX")).string();
  // mkdtemp replaces the X characters in place, so the string must be writable, and root_ can be
  // set only afterwards.
  if (::mkdtemp(pattern.data()) == nullptr)
    fail("mkdtemp " + pattern);
  root_ = pattern;
}

TempTree::~TempTree() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

// Appends whole lines until `size` is reached, so the result can run past it by part of a line;
// callers take the real length from the text. An `include_every` of 0 leaves out include lines.
std::string assembly_text(std::size_t size, std::uint32_t seed, std::size_t include_every,
                          std::string_view missing_prefix) {
  static constexpr const char* kMnemonics[] = {"ld.w", "st.w", "add", "sub", "and",
                                               "or",   "shl",  "bne", "mov", "call"};
  static constexpr const char* kComments[] = {"load the next element", "advance the cursor", "keep the carry",
                                              "loop until the count is spent", "spill for the callee"};
  std::minstd_rand random(seed);
  std::string text;
  text.reserve(size + 128);
  char line[160];
  std::size_t line_number = 0;
  while (text.size() < size) {
    ++line_number;
    // One random number supplies every field of a line through different remainders and bit
    // ranges. With pick 1000 on an ordinary line: 1000 % 10 = 0 selects "ld.w", 1000 % 32 = 8
    // gives r8, 1000 >> 5 = 31 gives r31, and the higher bits are 0, giving 0x0 and the first
    // comment.
    const unsigned pick = random();
    int length = 0;
    if (include_every != 0 && line_number % include_every == 0) {
      length = std::snprintf(line, sizeof line, "#include \"%.*s%u.inc\"\n",
                             static_cast<int>(missing_prefix.size()), missing_prefix.data(), pick % 997);
    } else if (line_number % 97 == 0) {
      length = std::snprintf(line, sizeof line, "# if defined(VORN_FEATURE_%u)\n", pick % 31);
    } else if (line_number % 41 == 0) {
      length = std::snprintf(line, sizeof line, ".Lblock_%zu:\n", line_number);
    } else if (line_number % 5 == 0) {
      // Immediates written with '#', so that lines holding that byte are common.
      length = std::snprintf(line, sizeof line, "\t%s\tr%u, r%u, #%u\t\t; %s\n", kMnemonics[pick % 10],
                             pick % 32, (pick >> 5) % 32, (pick >> 10) & 0x1F, kComments[(pick >> 22) % 5]);
    } else {
      length = std::snprintf(line, sizeof line, "\t%s\tr%u, r%u, 0x%x\t\t; %s\n", kMnemonics[pick % 10],
                             pick % 32, (pick >> 5) % 32, (pick >> 10) & 0xFFF, kComments[(pick >> 22) % 5]);
    }
    // snprintf returns the full length even when it truncates, so every format, missing_prefix
    // included, must fit in `line`.
    text.append(line, static_cast<std::size_t>(length));
  }
  return text;
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    fail("open " + path.string());
  // write may accept only part of the data, so the accepted bytes are dropped from the front and
  // the rest is retried.
  while (!content.empty()) {
    ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      fail("write " + path.string());
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  // Checked because some file systems report a write error only at close.
  if (::close(fd) != 0)
    fail("close " + path.string());
}

namespace {

// End of file and a read error both end the loop, so callers must use the returned count and not
// `size`.
std::size_t read_all(int fd, std::uint8_t* bytes, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t got = ::read(fd, bytes + filled, size - filled);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

// The caller owns the returned descriptor and closes it.
int open_sized(const char* path, std::size_t& size) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    fail(std::string("open ") + path);
  struct stat status {};
  if (::fstat(fd, &status) != 0)
    fail(std::string("fstat ") + path);
  size = static_cast<std::size_t>(status.st_size);
  return fd;
}

}  // namespace

std::size_t read_file(const char* path, std::vector<std::uint8_t>& buffer) {
  std::size_t size = 0;
  const int fd = open_sized(path, size);
  // Grows only, so a reused buffer soon stops allocating. Its size can exceed this file's, which
  // is why the count is returned.
  if (buffer.size() < size)
    buffer.resize(size);
  const std::size_t filled = read_all(fd, buffer.data(), size);
  ::close(fd);
  return filled;
}

// The bytes are valid only while `use` runs; both branches release them before returning.
void read_file_fresh(const char* path, FreshPages pages, void (*use)(void*, const std::uint8_t*, std::size_t),
                     void* context) {
  std::size_t size = 0;
  const int fd = open_sized(path, size);
  if (pages == FreshPages::Ordinary) {
    // Left uninitialised on purpose: zeroing would touch the pages once before the read does.
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size + 1);
    const std::size_t filled = read_all(fd, bytes.get(), size);
    ::close(fd);
    use(context, bytes.get(), filled);
    return;
  }
  // The extra byte keeps the length above zero for an empty file, which mmap would otherwise
  // reject. The huge page advice comes before the read because pages are allocated when first
  // touched.
  void* mapping = ::mmap(nullptr, size + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED)
    fail("mmap");
  ::madvise(mapping, size + 1, MADV_HUGEPAGE);
  const std::size_t filled = read_all(fd, static_cast<std::uint8_t*>(mapping), size);
  ::close(fd);
  use(context, static_cast<const std::uint8_t*>(mapping), filled);
  ::munmap(mapping, size + 1);
}

const LargeSource& large_source() {
  static TempTree tree("large");
  static const LargeSource source = [] {
    const std::filesystem::path path = tree.root() / "kernel.S";
    // One missing include every 500 lines, about one per 15 KiB.
    const std::string text = assembly_text(kLargeSourceSize, 1, 500, "missing_");
    write_file(path, text);
    // Records the generated length, which can be slightly above kLargeSourceSize.
    return LargeSource{path, text.size()};
  }();
  return source;
}

namespace {

// Each small file is 1 to 4 KiB of assembly-like lines with one include of a
// file that does not exist, like a header guarded by a configuration.
SmallTree make_small_tree(const TempTree& tree, bool chain) {
  SmallTree result;
  result.root = tree.root() / "root.S";
  result.bytes = 0;
  // Generated without includes, so the only ones in the root are those appended below.
  std::string root_text = assembly_text(2048, 7, 0, "");
  if (chain) {
    root_text += "#include \"" + numbered("small_", 0, ".inc") + "\"\n";
  } else {
    for (std::size_t index = 0; index < kSmallFileCount; ++index)
      root_text += "#include \"" + numbered("small_", index, ".inc") + "\"\n";
  }
  write_file(result.root, root_text);
  result.files.push_back(result.root.string());
  result.bytes += root_text.size();

  for (std::size_t index = 0; index < kSmallFileCount; ++index) {
    // Spreads sizes over 1024 to 4095 bytes before the includes are added: index 0 gives 1024, and
    // index 1 gives 1024 + 7919 % 3072 = 2799.
    const std::size_t size = 1024 + (index * 7919) % 3072;
    std::string text = assembly_text(size, static_cast<std::uint32_t>(index + 11), 0, "");
    text += "#include \"absent_config.inc\"\n";
    // The last file names no successor, which ends the chain.
    if (chain && index + 1 < kSmallFileCount)
      text += "#include \"" + numbered("small_", index + 1, ".inc") + "\"\n";
    const std::filesystem::path path = tree.root() / numbered("small_", index, ".inc");
    write_file(path, text);
    // Holds the root first, then each small file in order. absent_config.inc is not listed, so a
    // full traversal should visit exactly files.size() files.
    result.files.push_back(path.string());
    result.bytes += text.size();
  }
  return result;
}

}  // namespace

const SmallTree& fan_out_tree() {
  static TempTree tree("fan-out");
  static const SmallTree result = make_small_tree(tree, false);
  return result;
}

const SmallTree& chain_tree() {
  // A directory of its own, since both trees use the same file names with different contents.
  static TempTree tree("chain");
  static const SmallTree result = make_small_tree(tree, true);
  return result;
}

}  // namespace bench
