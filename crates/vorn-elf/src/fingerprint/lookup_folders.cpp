#include "lookup_folders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>

#include "source_file.hpp"

namespace vorn_elf::fingerprint {
namespace {

namespace fs = std::filesystem;

// The system's own limit on links followed in one lookup.
constexpr int kMostLinks = 40;

// The last component of a path that can only ever name a folder.
bool names_a_folder(const fs::path& path) {
  const fs::path last = path.filename();
  return last.empty() || last == "." || last == "..";
}

}  // namespace

void LookupFolders::record(const fs::path& folder) {
  if (recorded_.insert(folder).second)
    folders_.push_back(folder);
}

LookupFolders::Walked LookupFolders::walk(fs::path at, const fs::path& rest) {
  std::deque<fs::path> pending(rest.begin(), rest.end());
  int links = 0;
  while (!pending.empty()) {
    const fs::path component = std::move(pending.front());
    pending.pop_front();
    if (component.empty() || component == ".")
      continue;
    if (component == "/") {
      at = "/";
      continue;
    }
    if (component == "..") {
      at = at.parent_path();
      continue;
    }
    fs::path next = at / component;
    struct stat status;
    if (::lstat(next.c_str(), &status) != 0) {
      // A missing entry would appear in `at`; an entry that cannot be looked
      // at (no search permission, a name too long) changes no folder's time.
      if (errno == ENOENT)
        record(at);
      return {std::move(at), false};
    }
    if (S_ISLNK(status.st_mode)) {
      record(at);
      char target[PATH_MAX];
      const ssize_t length = ::readlink(next.c_str(), target, sizeof target);
      if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target || ++links > kMostLinks)
        return {std::move(at), false};
      const fs::path link_target(std::string(target, static_cast<std::size_t>(length)));
      pending.insert(pending.begin(), link_target.begin(), link_target.end());
      continue;
    }
    if (!S_ISDIR(status.st_mode) && !pending.empty()) {
      // A file where a folder is needed: it must be replaced first.
      record(at);
      return {std::move(at), false};
    }
    at = std::move(next);
  }
  return {std::move(at), true};
}

void LookupFolders::watch(const fs::path& path) {
  if (source_file::holds_nul(path))
    return;
  const fs::path folder = path.parent_path();
  auto [known, inserted] = folders_walked_.try_emplace(folder.native());
  if (inserted) {
    fs::path start;
    if (folder.is_absolute()) {
      start = "/";
    } else {
      char working[PATH_MAX];
      if (::getcwd(working, sizeof working) == nullptr)
        return;
      start = working;
    }
    known->second = walk(std::move(start), folder);
  }
  if (!known->second.reached || names_a_folder(path))
    return;
  const Walked last = walk(known->second.at, path.filename());
  struct stat status;
  // Something that is no regular file where the name leads (a folder, a
  // device) must be replaced to become one, which changes its folder.
  if (last.reached && ::stat(last.at.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    record(last.at.parent_path());
}

}  // namespace vorn_elf::fingerprint
