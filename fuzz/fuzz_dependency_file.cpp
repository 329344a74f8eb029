// Fuzzes the dependency-file writer against a reader written here from the
// rules make and Ninja share (Ninja's being the narrower): a backslash
// before a space, '#' or ':' stands for that character, "$$" for '$', a
// backslash before anything else is itself; a name ends at a blank, at a
// line end or at any byte that is no name character; a backslash before a
// line end continues the list; a name ending in ':' is a target: the
// rule's, then each file's own empty rule. Whatever the writer accepts must
// read back as exactly the names it was given, each file then once more as
// the target of its empty rule; names of plain characters are never refused.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

using vorn_fuzz::require;

bool is_name_character(unsigned char c) {
  static constexpr std::string_view kPunctuation = "+,/_:.~(){}%=@[]!-";
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
         kPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0';
}

// Every name in `text`, in order; the target keeps its closing ':'.
std::vector<std::string> read_back(std::string_view text) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < text.size()) {
    std::string name;
    while (at < text.size()) {
      const char c = text[at];
      if (c == '\\') {
        std::size_t run = 0;
        while (at + run < text.size() && text[at + run] == '\\')
          ++run;
        const std::size_t next = at + run;
        const char after = next < text.size() ? text[next] : '\0';
        if (after == '\n' || (after == '\r' && next + 1 < text.size() && text[next + 1] == '\n')) {
          name.append(run - 1, '\\');
          at = next;  // the continuation ends the name
          break;
        }
        if (after == ' ') {
          name.append(run / 2, '\\');
          at = next;
          if (run % 2 == 0)
            break;
          name += ' ';
          ++at;
          continue;
        }
        if (after == '#' || (after == ':' && next + 1 < text.size() && !is_blank(text[next + 1]))) {
          name.append(run - 1, '\\');
          name += after;
          at = next + 1;
          continue;
        }
        name.append(run, '\\');
        at = next;
        if (after != '\0' && after != '\r' && after != '\n') {
          name += after;
          ++at;
        }
        continue;
      }
      if (c == '$' && at + 1 < text.size() && text[at + 1] == '$') {
        name += '$';
        at += 2;
        continue;
      }
      if (!is_name_character(static_cast<unsigned char>(c)))
        break;
      name += c;
      ++at;
    }
    if (!name.empty())
      names.push_back(std::move(name));
    else
      ++at;  // a separator, swallowed
  }
  return names;
}

bool is_plain(std::string_view name) {
  if (name.empty())
    return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '_' || c == '-'))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NUL-separated: the target, then the files.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\0', start);
    parts.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  const std::string target = parts.front();
  const std::vector<std::filesystem::path> files(parts.begin() + 1, parts.end());

  const auto text = vorn_elf::dependency_file(target, files);
  if (!text) {
    require(text.error().kind() == vorn_elf::ElfError::Kind::Tool, "a refused name is a Tool error");
    require(text.error().message().starts_with("cannot write \""), "the refusal names what it refused");
    bool all_plain = is_plain(target);
    for (const auto& file : files)
      all_plain = all_plain && is_plain(file.native());
    require(!all_plain, "names of plain characters are written");
    return 0;
  }
  std::vector<std::string> expected = {target + ":"};
  for (const auto& file : files)
    expected.push_back(file.native());
  for (const auto& file : files)
    expected.push_back(file.native() + ":");
  require(read_back(*text) == expected, "the written file reads back as the names given");
  return 0;
}
