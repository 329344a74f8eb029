// The dependency file of a fingerprinted source, in the one form that both
// make and Ninja read back to the same names: the target's rule, then an
// empty rule per prerequisite (the form gcc -MP writes), so that make treats
// a prerequisite that has gone as changed instead of stopping for want of a
// rule to make it.
//
// Both take a backslash before a space, '#' or ':' as that character and
// "$$" as '$'. Ninja also ends a name at a line end, at a control character
// and at any of " & ' * ; < > ? ^ ` |, and keeps a backslash before a space
// or at a name's end as a backslash; a name ending in ':' reads as a target.
// make reads more into a name than Ninja does, and Ninja keeps every other
// backslash, so none of make's readings can be escaped for both: a '[' that
// a ']' closes, or beside a backslash, is a wildcard pattern matched against
// the files present; a name ending in ')' is an archive member, or closes an
// archive group an earlier name opened; '=' makes the line a variable
// assignment; '%' makes the empty rule a pattern rule; a leading '~' is a
// home folder. Such names are refused.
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
  if (const std::size_t bracket = name.find('[');
      bracket != std::string_view::npos &&
      (name.find(']', bracket + 1) != std::string_view::npos || name.find('\\') != std::string_view::npos))
    return "make reads a '[' as a wildcard pattern when a ']' follows it or a backslash is in the name";
  if (name.back() == ')')
    return "make reads a name ending in ')' as an archive member";
  if (name.find('=') != std::string_view::npos)
    return "make reads a '=' as a variable assignment";
  if (name.find('%') != std::string_view::npos)
    return "make reads a '%' as a pattern";
  if (name.front() == '~')
    return "make reads a leading '~' as a home folder";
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
  std::string empty_rules;
  for (const std::filesystem::path& file : files) {
    out += " \\\n  ";
    empty_rules += '\n';
    const std::size_t name_start = out.size();
    if (auto written = append_name(out, file.native()); !written)
      return std::unexpected(std::move(written.error()));
    empty_rules.append(out, name_start);
    empty_rules += ":\n";
  }
  out += '\n';
  out += empty_rules;
  return out;
}

}  // namespace vorn_elf
