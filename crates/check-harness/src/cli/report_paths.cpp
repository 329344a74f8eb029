/*
 * Derives the folder part of a path and creates it, dropping any error.
 */
#include "cli/report_paths.hpp"

#include <filesystem>
#include <system_error>

namespace check_harness {

void create_parent_folders(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare name such as run.xml has no parent.
  if (parent.empty())
    return;
  std::error_code ignored;
  std::filesystem::create_directories(parent, ignored);
}

}  // namespace check_harness
