// The include names of one file, kept in line order until the traversal takes
// them one by one. Names are packed into one string, each behind its length,
// so a file with many directives costs little more than the names' own bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn_elf::include_scan {

class DirectiveNames {
 public:
  void push(std::string_view name) {
    // Seven bits of the length per byte, low bits first; a set high bit says
    // more follow.
    std::size_t length = name.size();
    do {
      const auto low = static_cast<unsigned char>(length & 0x7F);
      length >>= 7;
      bytes_ += static_cast<char>(length != 0 ? low | 0x80 : low);
    } while (length != 0);
    bytes_ += name;
    ++count_;
  }

  // The next name not yet taken, valid until the next push.
  std::optional<std::string_view> next() {
    if (cursor_ == bytes_.size())
      return std::nullopt;
    std::size_t length = 0;
    unsigned shift = 0;
    unsigned char byte = 0;
    do {
      byte = static_cast<unsigned char>(bytes_[cursor_++]);
      length |= static_cast<std::size_t>(byte & 0x7F) << shift;
      shift += 7;
    } while ((byte & 0x80) != 0);
    const std::string_view name(bytes_.data() + cursor_, length);
    cursor_ += length;
    return name;
  }

  std::size_t size() const noexcept { return count_; }

 private:
  std::string bytes_;
  std::size_t cursor_ = 0;
  std::size_t count_ = 0;
};

}  // namespace vorn_elf::include_scan
