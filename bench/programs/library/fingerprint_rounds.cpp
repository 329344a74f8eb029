// hash_local_source next to its floors, in alternating rounds (rounds.hpp):
// one 256 MiB source against OpenSSL's SHA-256 reading the same file through
// one reused buffer, and 10,000 small files, fan-out and chain, against a
// loop that resolves, opens, reads and hashes the same files.
//
// usage: vorn_elf_fingerprint_rounds OUTPUT.json [ROUNDS]
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture_tree.hpp"
#include "rounds.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

// The floor's buffer: the size the library reads in, so that the comparison
// is between what each does with the bytes, not how it reads them.
constexpr std::size_t kFloorBuffer = std::size_t{128} << 10;

// Keeps a digest alive so no pass is optimised away.
volatile std::uint8_t sink;

void fingerprint(const std::filesystem::path& source, std::size_t expected_files) {
  vorn_elf::Sha256 digest;
  vorn_elf::VisitedSet visited;
  if (!vorn_elf::hash_local_source(digest, source, visited) ||
      (expected_files != 0 && visited.size() != expected_files))
    throw std::runtime_error("hash_local_source did not reach every file of " + source.string());
  sink = digest.finalize()[0];
}

// Reads the whole file through `buffer`, passing each piece to `use`.
template <class Use>
void read_through(const char* path, std::vector<std::uint8_t>& buffer, Use&& use) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error(std::string("open ") + path);
  struct stat status {};
  ::fstat(fd, &status);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got <= 0)
      break;
    use(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
}

void openssl_read(const char* path, std::vector<std::uint8_t>& buffer, EVP_MD_CTX* context) {
  std::array<std::uint8_t, 32> result{};
  unsigned int length = 0;
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  read_through(path, buffer,
               [&](const std::uint8_t* bytes, std::size_t size) { EVP_DigestUpdate(context, bytes, size); });
  EVP_DigestFinal_ex(context, result.data(), &length);
  sink = result[0];
}

void library_read(const char* path, std::vector<std::uint8_t>& buffer) {
  vorn_elf::Sha256 digest;
  read_through(path, buffer, [&](const std::uint8_t* bytes, std::size_t size) {
    digest.update({bytes, size});
  });
  sink = digest.finalize()[0];
}

// Every file of the tree opened, read whole and hashed; with `resolve`, each
// path is first resolved to its canonical form, as any traversal that
// records canonical paths must.
void small_floor(const bench::SmallTree& tree, std::vector<std::uint8_t>& buffer, bool resolve) {
  vorn_elf::Sha256 digest;
  char resolved[PATH_MAX];
  for (const std::string& file : tree.files) {
    if (resolve && ::realpath(file.c_str(), resolved) == nullptr)
      throw std::runtime_error("realpath " + file);
    const std::size_t size = bench::read_file(file.c_str(), buffer);
    digest.update(std::span(buffer).first(size));
  }
  sink = digest.finalize()[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.json [ROUNDS]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 11;
  try {
    const bench::LargeSource& large = bench::large_source();
    std::vector<std::uint8_t> buffer(kFloorBuffer);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::vector<bench::Contender> large_file{
        {"hash_local_source", [&] { fingerprint(large.path, 1); }, {}},
        {"openssl_read", [&] { openssl_read(large.path.c_str(), buffer, context); }, {}},
        {"library_sha256_read", [&] { library_read(large.path.c_str(), buffer); }, {}},
    };
    bench::run_rounds(large_file, rounds);
    EVP_MD_CTX_free(context);

    std::string json =
        "{\"rounds\": " + std::to_string(rounds) + ", " +
        bench::rounds_json("large_file", large_file, "\"bytes\": " + std::to_string(large.size));
    std::vector<std::uint8_t> small_buffer;
    for (const auto& [label, make] :
         {std::pair{"fan_out", &bench::fan_out_tree}, std::pair{"chain", &bench::chain_tree}}) {
      const bench::SmallTree& tree = make();
      std::vector<bench::Contender> small{
          {"hash_local_source", [&] { fingerprint(tree.root, tree.files.size()); }, {}},
          {"realpath_open_read_hash", [&] { small_floor(tree, small_buffer, true); }, {}},
          {"open_read_hash", [&] { small_floor(tree, small_buffer, false); }, {}},
      };
      bench::run_rounds(small, rounds);
      json += ", " + bench::rounds_json(label, small, "\"files\": " + std::to_string(tree.files.size()));
    }
    json += "}\n";
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr || std::fputs(json.c_str(), out) < 0 || std::fclose(out) != 0)
      throw std::runtime_error(std::string("cannot write ") + argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorn_elf_fingerprint_rounds: %s\n", error.what());
    return 1;
  }
  return 0;
}
