// The local source fingerprint: a file's bytes, then for each quoted include
// that names a regular file its name and, unless already entered, that file's
// own stream, depth first.
//
// Open files are kept on an explicit stack rather than the call stack, so an
// include chain as deep as there are files cannot exhaust a thread's stack.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "include_scan.hpp"
#include "source_file.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf {
namespace {

constexpr std::uint8_t kSeparator[1] = {0};

// A file whose content has been fed and whose lines are being scanned.
struct OpenFile {
  std::filesystem::path directory;  // where its include names are looked up
  source_file::Contents contents;
  std::size_t position = 0;  // start of the next line to scan
};

// Resolves, records and feeds one file. Nothing when the file was already
// entered; an Io error when it cannot be resolved or read.
Result<std::optional<OpenFile>> enter(Sha256& digest, const std::filesystem::path& source,
                                      VisitedSet& visited) {
  auto canonical = source_file::canonical(source);
  if (!canonical)
    return std::unexpected(std::move(canonical.error()));
  // The path is recorded before the read, so a file that fails to read still
  // counts as entered.
  if (!visited.insert(std::move(*canonical)).second)
    return std::nullopt;
  // The read goes through the path as given, not the resolved one.
  auto contents = source_file::read_whole(source);
  if (!contents)
    return std::unexpected(std::move(contents.error()));
  digest.update(contents->text());
  digest.update(kSeparator);
  return OpenFile{source.parent_path(), std::move(*contents), 0};
}

}  // namespace

Result<void> hash_local_source(Sha256& digest, const std::filesystem::path& source, VisitedSet& visited) {
  auto first = enter(digest, source, visited);
  if (!first)
    return std::unexpected(std::move(first.error()));
  if (!*first)
    return {};

  std::vector<OpenFile> open_files;
  open_files.push_back(std::move(**first));
  while (!open_files.empty()) {
    OpenFile& current = open_files.back();
    auto name = include_scan::next_include(current.contents.text(), current.position);
    if (!name) {
      open_files.pop_back();
      continue;
    }
    // An absolute name replaces the directory; an empty directory leaves the
    // name relative to the working directory.
    std::filesystem::path include = current.directory / *name;
    if (!source_file::is_regular_file(include))
      continue;
    // The name is fed even when its file was entered before, so each
    // directive that reaches a file counts where it stands.
    digest.update(*name);
    digest.update(kSeparator);
    auto nested = enter(digest, include, visited);
    if (!nested)
      return std::unexpected(std::move(nested.error()));
    // `current` may dangle after this push; it is not used again in this turn.
    if (*nested)
      open_files.push_back(std::move(**nested));
  }
  return {};
}

}  // namespace vorn_elf
