// The dependency file of a fingerprinted source, in the one form that both
// make and Ninja read back to the same names.
//
// Both take a backslash before a space, '#' or ':' as that character and
// "$$" as '$'. Ninja also ends a name at a line end, at a control character
// and at any of " & ' * ; < > ? ^ ` |, and keeps a backslash before a space
// or at a name's end as a backslash; a name ending in ':' reads as a target.
// None of these can be escaped, so such names are refused.
#include <string>
#include <string_view>

#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf {
namespace {

constexpr std::string_view kNinjaSeparators = "\"&'*;<>?^`|";

constexpr bool is_escaped(char c) {
  return c == ' ' || c == '#' || c == '$' || c == ':';
}

// Why `name` cannot be written, or nothing when it can.
const char* unwritable(std::string_view name) {
  if (name.empty())
    return "it is empty";
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F)
      return "it holds a line end or another control character";
    if (kNinjaSeparators.find(name[i]) != std::string_view::npos)
      return "Ninja ends a name at one of its characters";
    if (name[i] == '\\' && (i + 1 == name.size() || is_escaped(name[i + 1])))
      return "it has a backslash at its end or before a space, '#', '$' or ':'";
  }
  if (name.back() == ':')
    return "it ends in ':'";
  return nullptr;
}

Result<void> append_name(std::string& out, std::string_view name) {
  if (const char* reason = unwritable(name)) {
    std::string message = "cannot write \"";
    message += name;
    message += "\" to a dependency file: ";
    message += reason;
    return std::unexpected(ElfError::tool(std::move(message)));
  }
  for (char c : name) {
    if (c == '$')
      out += '$';
    else if (is_escaped(c))
      out += '\\';
    out += c;
  }
  return {};
}

}  // namespace

Result<std::string> dependency_file(std::string_view target, std::span<const std::filesystem::path> files) {
  std::string out;
  if (auto written = append_name(out, target); !written)
    return std::unexpected(std::move(written.error()));
  out += ':';
  for (const std::filesystem::path& file : files) {
    out += " \\\n  ";
    if (auto written = append_name(out, file.native()); !written)
      return std::unexpected(std::move(written.error()));
  }
  out += '\n';
  return out;
}

}  // namespace vorn_elf
