// Peak memory of hash_local_source on one 256 MiB source: the process's peak
// resident set before the call (after writing the file in small slices, so
// the baseline holds nothing of it) and after, from /proc/self/status.
//
// usage: vorn_elf_fingerprint_peak_memory OUTPUT.json
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "fixture_tree.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS").
long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0)
      return std::stol(line.substr(field.size() + 1));
  }
  throw std::runtime_error("no " + field + " in /proc/self/status");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.json\n", argv[0]);
    return 2;
  }
  try {
    bench::TempTree tree("peak");
    const std::filesystem::path path = tree.root() / "kernel.S";
    std::size_t size = 0;
    {
      std::ofstream out(path, std::ios::binary);
      for (std::uint32_t slice = 0; size < bench::kLargeSourceSize; ++slice) {
        const std::string text = bench::assembly_text(std::size_t{1} << 20, slice + 1, 500, "missing_");
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        size += text.size();
      }
      if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
    }
    // Everything the process needs besides the traversal is in place now.
    vorn_elf::Sha256 digest;
    vorn_elf::VisitedSet visited;
    const long baseline = status_kib("VmHWM");
    if (!vorn_elf::hash_local_source(digest, path, visited))
      throw std::runtime_error("hash_local_source failed");
    const long peak = status_kib("VmHWM");
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr)
      throw std::runtime_error(std::string("cannot write ") + argv[1]);
    std::fprintf(out, "{\"bytes\": %zu, \"baseline_kib\": %ld, \"peak_kib\": %ld}\n", size, baseline, peak);
    std::fclose(out);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorn_elf_fingerprint_peak_memory: %s\n", error.what());
    return 1;
  }
  return 0;
}
