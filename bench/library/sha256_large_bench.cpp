// hash_local_source on one large source, next to hashing the same bytes with
// no scanning: through the library's SHA-256 and through OpenSSL's, with the
// bytes already in memory, read into a reused buffer, and read into fresh
// memory as a whole-file reader must.
#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fixture_tree.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

// The whole file, read once and kept for the in-memory figures.
const std::vector<std::uint8_t>& large_bytes() {
  // Filled on the first call and shared by the in-memory benchmarks. The outer resize cuts the
  // buffer to the count that read_file returned.
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> buffer;
    buffer.resize(bench::read_file(bench::large_source().path.c_str(), buffer));
    return buffer;
  }();
  return bytes;
}

std::array<std::uint8_t, 32> library_digest(std::span<const std::uint8_t> bytes) {
  vorn_elf::Sha256 digest;
  digest.update(bytes);
  return digest.finalize();
}

// The caller owns the context and passes the same one each time. EVP_DigestInit_ex starts a new
// digest in it, so no state carries over between calls and no context allocation is timed.
std::array<std::uint8_t, 32> openssl_digest(EVP_MD_CTX* context, std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> result{};
  unsigned int length = 0;
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  EVP_DigestUpdate(context, bytes.data(), bytes.size());
  EVP_DigestFinal_ex(context, result.data(), &length);
  return result;
}

// The multiplier must be the bytes hashed in one iteration, otherwise the throughput figures
// cannot be compared with each other.
void finish(benchmark::State& state, std::size_t bytes_per_iteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_per_iteration));
}

// The source's include lines name files that are not created, so source.size, the size of this one
// file, is the whole amount of work per iteration.
void hash_local_source_large(benchmark::State& state) {
  const bench::LargeSource& source = bench::large_source();
  for (auto _ : state) {
    vorn_elf::Sha256 digest;
    // A new set for each pass, so that no pass starts with the source already recorded as visited.
    vorn_elf::VisitedSet visited;
    if (!vorn_elf::hash_local_source(digest, source.path, visited)) {
      state.SkipWithError("hash_local_source failed");
      return;
    }
    auto fingerprint = digest.finalize();
    benchmark::DoNotOptimize(fingerprint);
  }
  finish(state, source.size);
}

void library_sha256_in_memory(benchmark::State& state) {
  // Fetched before the loop, so that neither the file read nor the allocation is timed.
  const std::vector<std::uint8_t>& bytes = large_bytes();
  for (auto _ : state) {
    auto fingerprint = library_digest(bytes);
    benchmark::DoNotOptimize(fingerprint);
  }
  finish(state, bytes.size());
}

void openssl_sha256_in_memory(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = large_bytes();
  // One context serves the whole loop and is freed after it, leaving only init, update and final
  // inside the timing.
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  for (auto _ : state) {
    auto fingerprint = openssl_digest(context, bytes);
    benchmark::DoNotOptimize(fingerprint);
  }
  EVP_MD_CTX_free(context);
  finish(state, bytes.size());
}

// One buffer for every repetition, filled once before use, so that these
// figures hold the read alone and no first touch of new memory.
std::vector<std::uint8_t>& reused_buffer() {
  // read_file grows the empty vector to the file's size, so later reads into it need no
  // reallocation.
  static std::vector<std::uint8_t> buffer = [] {
    std::vector<std::uint8_t> bytes;
    bench::read_file(bench::large_source().path.c_str(), bytes);
    return bytes;
  }();
  return buffer;
}

void library_sha256_read_reused(benchmark::State& state) {
  const bench::LargeSource& source = bench::large_source();
  std::vector<std::uint8_t>& buffer = reused_buffer();
  for (auto _ : state) {
    // Each iteration opens, reads and closes the file again. Only the `size` bytes just read are
    // passed on to the digest.
    const std::size_t size = bench::read_file(source.path.c_str(), buffer);
    auto fingerprint = library_digest(std::span(buffer).first(size));
    benchmark::DoNotOptimize(fingerprint);
  }
  finish(state, source.size);
}

// The same read into the same shared buffer as the library variant, so the two figures differ only
// in the SHA-256 implementation.
void openssl_sha256_read_reused(benchmark::State& state) {
  const bench::LargeSource& source = bench::large_source();
  std::vector<std::uint8_t>& buffer = reused_buffer();
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  for (auto _ : state) {
    const std::size_t size = bench::read_file(source.path.c_str(), buffer);
    auto fingerprint = openssl_digest(context, std::span(buffer).first(size));
    benchmark::DoNotOptimize(fingerprint);
  }
  EVP_MD_CTX_free(context);
  finish(state, source.size);
}

// `pages` selects how read_file_fresh obtains its memory. Getting that memory, touching it for the
// first time and releasing it all fall inside the timed loop.
void library_sha256_read_fresh(benchmark::State& state, bench::FreshPages pages) {
  const bench::LargeSource& source = bench::large_source();
  std::array<std::uint8_t, 32> fingerprint{};
  for (auto _ : state) {
    // The digest has to be computed inside the callback, because the bytes are released before
    // read_file_fresh returns. The lambda captures nothing so that it converts to a plain function
    // pointer; the result travels through `context` instead.
    bench::read_file_fresh(
        source.path.c_str(), pages,
        [](void* context, const std::uint8_t* bytes, std::size_t size) {
          *static_cast<std::array<std::uint8_t, 32>*>(context) = library_digest({bytes, size});
        },
        &fingerprint);
    benchmark::DoNotOptimize(fingerprint);
  }
  finish(state, source.size);
}

}  // namespace

namespace bench {

void register_large_source_benchmarks() {
  const auto configure = [](benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
  };
  configure(benchmark::RegisterBenchmark("hash_local_source/large_file", hash_local_source_large));
  configure(benchmark::RegisterBenchmark("sha256_floor/library_in_memory", library_sha256_in_memory));
  configure(benchmark::RegisterBenchmark("sha256_floor/openssl_in_memory", openssl_sha256_in_memory));
  configure(benchmark::RegisterBenchmark("sha256_floor/library_read_reused", library_sha256_read_reused));
  configure(benchmark::RegisterBenchmark("sha256_floor/openssl_read_reused", openssl_sha256_read_reused));
  // Arguments after the function are handed on to it, so one function yields both the ordinary and
  // the huge page figure.
  configure(benchmark::RegisterBenchmark("sha256_floor/library_read_fresh", library_sha256_read_fresh,
                                         FreshPages::Ordinary));
  configure(benchmark::RegisterBenchmark("sha256_floor/library_read_fresh_huge_pages",
                                         library_sha256_read_fresh, FreshPages::Huge));
}

}  // namespace bench
