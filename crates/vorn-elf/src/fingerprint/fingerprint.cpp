// The local source fingerprint: a file's bytes, then for each quoted include
// that names a regular file its name and, unless already entered, that file's
// own stream, depth first.
//
// Each file streams through one buffer reused for the whole traversal: every
// piece goes to the digest and to the directive scanner as it is read, and
// only the file's include names are kept, to be followed once its content
// and separator are in. Open files are kept on an explicit stack rather than
// the call stack, so an include chain as deep as there are files cannot
// exhaust a thread's stack, and none of them holds its content.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "directive_names.hpp"
#include "fingerprint_stream.hpp"
#include "include_stream.hpp"
#include "lookup_folders.hpp"
#include "source_file.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf::fingerprint {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kSeparator[1] = {0};

// A file whose content has been fed and whose include names are being followed.
struct OpenFile {
  fs::path directory;  // where its include names are looked up
  include_scan::DirectiveNames names;
  // The canonical form of `directory`, once a name needed it; shared with
  // the files entered through plain names, which live in the same directory.
  std::shared_ptr<const fs::path> canonical_directory;
  bool canonical_directory_failed = false;
};

// A name of one component reaches `directory`/name, whose canonical path is
// the directory's with the name appended when the entry is no link.
bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

class Traversal {
 public:
  Traversal(Sha256& digest, VisitedSet& visited, std::size_t piece_size, std::vector<fs::path>* entered,
            LookupFolders* folders)
      : digest_(digest),
        visited_(visited),
        entered_(entered),
        folders_(folders),
        buffer_(std::make_unique_for_overwrite<char[]>(piece_size)),
        piece_size_(piece_size) {}

  Result<void> run(const fs::path& source) {
    if (folders_ != nullptr)
      folders_->watch(source);
    auto first = enter(source, nullptr);
    if (!first)
      return std::unexpected(std::move(first.error()));
    if (!*first)
      return {};
    std::vector<OpenFile> open_files;
    open_files.push_back(std::move(**first));
    while (!open_files.empty()) {
      OpenFile& current = open_files.back();
      const std::optional<std::string_view> name = current.names.next();
      if (!name) {
        open_files.pop_back();
        continue;
      }
      // An absolute name replaces the directory; an empty directory leaves the
      // name relative to the working directory.
      fs::path include = current.directory / *name;
      const source_file::RegularTest test = look_up(include);
      if (!test.regular)
        continue;
      // The name is fed even when its file was entered before, so each
      // directive that reaches a file counts where it stands.
      digest_.update(*name);
      digest_.update(kSeparator);
      std::shared_ptr<const fs::path> directory;
      if (test.direct && is_plain_name(*name))
        directory = canonical_directory(current);
      auto nested = enter(include, directory);
      if (!nested)
        return std::unexpected(std::move(nested.error()));
      // `current` may dangle after this push; it is not used again in this turn.
      if (*nested)
        open_files.push_back(std::move(**nested));
    }
    return {};
  }

 private:
  // Resolves, records and feeds one file. Nothing when the file was already
  // entered; an Io error naming `path` when it cannot be resolved or read. With
  // `directory`, the canonical directory of a plain name whose entry is a
  // regular file, the canonical path is known without asking the system, and
  // a file already entered is not even opened.
  Result<std::optional<OpenFile>> enter(const fs::path& path, std::shared_ptr<const fs::path> directory) {
    auto entered = enter_file(path, std::move(directory));
    if (!entered)
      return std::unexpected(std::move(entered.error()).at_path(path));
    return entered;
  }

  // enter's work, with its errors not yet naming the file.
  Result<std::optional<OpenFile>> enter_file(const fs::path& path,
                                             std::shared_ptr<const fs::path> directory) {
    std::optional<Result<source_file::OpenedFile>> opened;
    if (!directory)
      opened = source_file::open_for_reading(path);
    auto resolved = canonical_path(path, directory.get(), opened);
    if (!resolved)
      return std::unexpected(std::move(resolved.error()));
    // The path is recorded before the read, so a file that exists but fails
    // to open or read (no read permission) still counts as entered.
    const auto [member, inserted] = visited_.insert(std::move(*resolved));
    if (!inserted)
      return std::nullopt;
    if (entered_ != nullptr)
      entered_->push_back(*member);
    if (!opened)
      opened = source_file::open_for_reading(path);
    if (!*opened)
      return std::unexpected(std::move(opened->error()));
    const source_file::OpenedFile& file = **opened;
    if (auto regular = source_file::require_regular(file); !regular)
      return std::unexpected(std::move(regular.error()));

    OpenFile opened_file{path.parent_path(), {}, std::move(directory), false};
    include_scan::DirectiveStream scanner;
    auto streamed = source_file::stream(file, {buffer_.get(), piece_size_}, [&](std::string_view piece) {
      digest_.update(piece);
      scanner.scan(piece, opened_file.names);
    });
    if (!streamed)
      return std::unexpected(std::move(streamed.error()));
    scanner.finish(opened_file.names);
    digest_.update(kSeparator);
    return opened_file;
  }

  // The canonical path under which `path` enters the visited set: known from
  // its canonical directory, else read from the opened file, else resolved
  // in full for a file that did not open. One that does not resolve is an
  // Io error and never enters.
  static Result<fs::path> canonical_path(const fs::path& path, const fs::path* directory,
                                         const std::optional<Result<source_file::OpenedFile>>& opened) {
    if (directory != nullptr)
      return *directory / path.filename();
    if (*opened)
      return source_file::canonical_of(**opened, path);
    return source_file::canonical(path);
  }

  // The regular-file test of an include path, made once per call: a source
  // that names the same missing file every few hundred lines pays one status
  // call for it, not one per line (fingerprint_rounds, large_file). A file
  // that appears or goes while the call runs may be seen either way, as with
  // any change made during the call.
  source_file::RegularTest look_up(const fs::path& include) {
    auto [known, inserted] = looked_up_.try_emplace(include.native());
    if (inserted) {
      if (folders_ != nullptr)
        folders_->watch(include);
      known->second = source_file::test_regular(include);
    }
    return known->second;
  }

  // Resolved once per file that needs it; nothing when it cannot be resolved,
  // and the names are then resolved one by one.
  std::shared_ptr<const fs::path> canonical_directory(OpenFile& file) {
    if (!file.canonical_directory && !file.canonical_directory_failed) {
      auto resolved = source_file::canonical(file.directory.empty() ? fs::path(".") : file.directory);
      if (resolved)
        file.canonical_directory = std::make_shared<const fs::path>(std::move(*resolved));
      else
        file.canonical_directory_failed = true;
    }
    return file.canonical_directory;
  }

  Sha256& digest_;
  VisitedSet& visited_;
  std::vector<fs::path>* entered_;  // when asked for, each entered file in order
  LookupFolders* folders_;          // when asked for, what each lookup depended on
  std::unordered_map<std::string, source_file::RegularTest> looked_up_;
  std::unique_ptr<char[]> buffer_;
  std::size_t piece_size_;
};

}  // namespace

Result<void> hash_in_pieces(Sha256& digest, const fs::path& source, VisitedSet& visited,
                            std::size_t piece_size, std::vector<fs::path>* entered, LookupFolders* folders) {
  return Traversal(digest, visited, piece_size == 0 ? 1 : piece_size, entered, folders).run(source);
}

}  // namespace vorn_elf::fingerprint

namespace vorn_elf {

Result<void> hash_local_source(Sha256& digest, const std::filesystem::path& source, VisitedSet& visited) {
  return fingerprint::hash_in_pieces(digest, source, visited, fingerprint::kDefaultPieceSize);
}

Result<SourceFingerprint> fingerprint_source(const std::filesystem::path& source) {
  Sha256 digest;
  VisitedSet visited;
  SourceFingerprint fingerprint;
  fingerprint::LookupFolders folders;
  auto hashed = fingerprint::hash_in_pieces(digest, source, visited, fingerprint::kDefaultPieceSize,
                                            &fingerprint.files, &folders);
  if (!hashed)
    return std::unexpected(std::move(hashed.error()));
  fingerprint.digest = digest.finalize();
  fingerprint.folders = folders.take();
  return fingerprint;
}

}  // namespace vorn_elf
