// Fuzzes the include-line scanner and its lossy UTF-8 decoding against a
// reference that follows the directive rules literally: decode the whole
// text first, split it into lines, trim, then match "#", "include" and the
// quotes. The library scans raw bytes and decodes only what it must; both
// must find the same names in the same order. A found name must also survive
// a round trip through a directive built from it. The streaming scanner,
// fed the same text in pieces of random sizes, must find the same names as
// the whole-text scan (less those too long for any path).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fingerprint/directive_names.hpp"
#include "fingerprint/include_scan.hpp"
#include "fingerprint/include_stream.hpp"
#include "fuzz_check.hpp"
#include "utf8_reference.hpp"

namespace {

using vorn_fuzz::CodePoints;
using vorn_fuzz::decode_reference;
using vorn_fuzz::encode;
using vorn_fuzz::require;

bool white(char32_t c) {
  static constexpr char32_t kWhite[] = {
      0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
      0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t w : kWhite) {
    if (c == w)
      return true;
  }
  return false;
}

std::optional<CodePoints> reference_directive(CodePoints line) {
  std::size_t begin = 0;
  std::size_t end = line.size();
  while (begin < end && white(line[begin]))
    ++begin;
  while (end > begin && white(line[end - 1]))
    --end;
  std::u32string_view rest(line.data() + begin, end - begin);
  auto skip_white = [&] {
    while (!rest.empty() && white(rest.front()))
      rest.remove_prefix(1);
  };
  auto take = [&](std::u32string_view prefix) {
    if (!rest.starts_with(prefix))
      return false;
    rest.remove_prefix(prefix.size());
    return true;
  };
  if (!take(U"#"))
    return std::nullopt;
  skip_white();
  if (!take(U"include"))
    return std::nullopt;
  skip_white();
  if (!take(U"\""))
    return std::nullopt;
  const std::size_t closing = rest.find(U'"');
  if (closing == std::u32string_view::npos)
    return std::nullopt;
  return CodePoints(rest.substr(0, closing));
}

std::vector<std::string> reference_names(std::string_view content) {
  const CodePoints text = decode_reference(content);
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t stop = text.find(U'\n', start);
    const bool ended = stop != CodePoints::npos;
    if (!ended)
      stop = text.size();
    CodePoints line = text.substr(start, stop - start);
    if (ended && !line.empty() && line.back() == U'\r')
      line.pop_back();
    if (auto name = reference_directive(line))
      names.push_back(encode(*name));
    start = stop + 1;
  }
  return names;
}

std::vector<std::string> library_names(std::string_view content) {
  std::vector<std::string> names;
  std::size_t position = 0;
  // Each call either consumes at least one line or ends the scan.
  for (std::size_t calls = 0; calls <= content.size() + 1; ++calls) {
    const std::size_t before = position;
    auto name = vorn_elf::include_scan::next_include(content, position);
    require(position <= content.size(), "the scan position stays inside the text");
    if (!name) {
      require(position == content.size(), "a finished scan leaves the position at the end");
      return names;
    }
    require(position > before, "each found directive moves the scan forward");
    require(position == content.size() || content[position - 1] == '\n', "the scan resumes at a line start");
    names.push_back(std::move(*name));
  }
  vorn_fuzz::violated("the scan ends");
}

void check_round_trip(const std::string& name) {
  if (name.find('"') != std::string::npos)
    return;
  using vorn_elf::include_scan::directive_name;
  require(directive_name("#include \"" + name + "\"") == name,
          "a name round-trips through a plain directive");
  require(directive_name(" \t#  include\v\"" + name + "\" trailing \"text\"") == name,
          "a name round-trips through a spaced directive with trailing text");
  require(directive_name("\u3000#include\u00A0\"" + name + "\"\u2029") == name,
          "a name round-trips between Unicode blanks");
  const std::string file = "// first line\r\n#include \"" + name + "\"\r\n#include <angle.h>\n";
  std::size_t position = 0;
  require(vorn_elf::include_scan::next_include(file, position) == name,
          "a name round-trips through a CR LF file");
  require(!vorn_elf::include_scan::next_include(file, position), "an angle-bracket include is no directive");
}

// The names the streaming scanner finds when `content` arrives in pieces
// whose sizes come from `seed`: one to a few bytes mostly, so that lines,
// CR LF pairs and multi-byte sequences are cut in every place, with now and
// then a larger piece that holds whole lines.
std::vector<std::string> streamed_names(std::string_view content, std::uint64_t seed) {
  vorn_elf::include_scan::DirectiveNames names;
  vorn_elf::include_scan::DirectiveStream stream;
  std::uint64_t state = seed | 1;
  while (!content.empty()) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const std::size_t size = (state & 3) == 0 ? 1 + (state >> 8) % 256 : 1 + (state >> 8) % 4;
    const std::string_view piece = content.substr(0, size);
    stream.scan(piece, names);
    content.remove_prefix(piece.size());
  }
  stream.finish(names);
  std::vector<std::string> out;
  while (auto name = names.next())
    out.emplace_back(*name);
  return out;
}

std::uint64_t seed_of(std::string_view content) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : content)
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);

  const CodePoints decoded = decode_reference(content);
  require(vorn_elf::include_scan::decode_utf8_lossy(content) == encode(decoded),
          "lossy decoding replaces exactly the maximal invalid subparts");
  for (char32_t c : decoded)
    require(vorn_elf::include_scan::is_white_space(c) == white(c), "white space is the White_Space property");

  const std::vector<std::string> found = library_names(content);
  if (found != reference_names(content))
    vorn_fuzz::violated("the scanner finds the directives that the line rules define");
  for (const std::string& name : found) {
    require(name.find('\n') == std::string::npos, "a name never spans lines");
    require(vorn_elf::include_scan::decode_utf8_lossy(name) == name, "a name is well-formed UTF-8");
    check_round_trip(name);
  }

  std::vector<std::string> usable;
  for (const std::string& name : found) {
    if (name.size() <= vorn_elf::include_scan::kLongestUsableName)
      usable.push_back(name);
  }
  const std::uint64_t seed = seed_of(content);
  for (std::uint64_t round = 0; round < 4; ++round) {
    if (streamed_names(content, seed + round * 0x9E3779B97F4A7C15ULL) != usable)
      vorn_fuzz::violated("the scan in random pieces finds what the whole-text scan finds");
  }

  // Each single line, scanned on its own, agrees with the whole-text scan.
  if (content.find('\n') == std::string_view::npos) {
    auto alone = vorn_elf::include_scan::directive_name(content);
    require(alone == (found.empty() ? std::nullopt : std::optional<std::string>(found.front())),
            "a one-line text gives the same name through either entry point");
  }
  return 0;
}
