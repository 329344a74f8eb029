// The include names of one file, kept in line order until the traversal takes
// them one by one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_elf::include_scan {

class DirectiveNames {
 public:
  void push(std::string_view name) { names_.emplace_back(name); }

  // The next name not yet taken, valid until the next push.
  std::optional<std::string_view> next() {
    if (cursor_ == names_.size())
      return std::nullopt;
    return std::string_view(names_[cursor_++]);
  }

  std::size_t size() const noexcept { return names_.size(); }

 private:
  std::vector<std::string> names_;
  std::size_t cursor_ = 0;
};

}  // namespace vorn_elf::include_scan
