#include "include_stream.hpp"

#include <cstring>
#include <string>

#include "include_scan.hpp"

namespace vorn_elf::include_scan {
namespace {

void keep(std::string name, DirectiveNames& names) {
  if (name.size() <= kLongestUsableName)
    names.push(name);
}

}  // namespace

void DirectiveStream::scan(std::string_view piece, DirectiveNames& names) {
  std::size_t position = 0;
  if (open_line_) {
    const void* line_feed = std::memchr(piece.data(), '\n', piece.size());
    if (line_feed == nullptr) {
      if (!open_line_->settled())
        open_line_->feed(piece);
      return;
    }
    position = static_cast<std::size_t>(static_cast<const char*>(line_feed) - piece.data());
    // The CR of a CR LF pair may be fed with the line: white space, a byte
    // that no keyword holds, or part of a name that no quote closes, it
    // never changes what the line is.
    open_line_->feed(piece.substr(0, position));
    if (auto name = open_line_->finish())
      keep(std::move(*name), names);
    open_line_.reset();
    ++position;
  }
  const std::string_view rest = piece.substr(position);
  const void* last_line_feed = ::memrchr(rest.data(), '\n', rest.size());
  std::size_t whole = 0;
  if (last_line_feed != nullptr) {
    whole = static_cast<std::size_t>(static_cast<const char*>(last_line_feed) - rest.data()) + 1;
    const std::string_view lines = rest.substr(0, whole);
    std::size_t at = 0;
    while (auto name = next_include(lines, at))
      keep(std::move(*name), names);
  }
  if (whole < rest.size()) {
    open_line_.emplace(kLongestUsableName);
    open_line_->feed(rest.substr(whole));
  }
}

void DirectiveStream::finish(DirectiveNames& names) {
  if (!open_line_)
    return;
  if (auto name = open_line_->finish())
    keep(std::move(*name), names);
  open_line_.reset();
}

}  // namespace vorn_elf::include_scan
