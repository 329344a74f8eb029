// The folders a build must watch, beside the files read, to know when a
// fingerprint would change. A lookup's answer changes without any file read
// changing in two ways: an entry appears where a directive found none, and a
// symbolic link on the way is pointed elsewhere. Both change a folder: the one
// the new entry appears in, and the one holding the link, since a link cannot
// be rewritten in place, only replaced. make and Ninja see a folder change as
// its time changing, so these folders go into the dependency file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf::fingerprint {

class LookupFolders {
 public:
  // Walks `path` (relative to the working directory, or absolute) one entry
  // at a time as the system would, and records the folder holding each link
  // it follows and, when the path names no regular file, the folder where
  // the missing entry would go. Nothing is reported: a walk that cannot go on
  // (no search permission, a loop of links) records what it saw.
  void watch(const std::filesystem::path& path);

  // The folders recorded, each once, canonical, in the order first seen.
  [[nodiscard]] std::vector<std::filesystem::path> take() { return std::move(folders_); }

 private:
  struct Walked {
    std::filesystem::path at;  // where the walk stopped, canonical
    bool reached = false;      // every component was found
  };
  Walked walk(std::filesystem::path at, const std::filesystem::path& rest);
  void record(const std::filesystem::path& folder);

  std::vector<std::filesystem::path> folders_;
  std::unordered_set<std::filesystem::path, PathHash> recorded_;
  // The folder part of each path watched, walked once per call: most
  // directives of one file share it.
  std::unordered_map<std::string, Walked> folders_walked_;
};

}  // namespace vorn_elf::fingerprint
