// vorn-elf-fingerprint SOURCE [--depfile FILE --target NAME]
//
// Prints the local source fingerprint of SOURCE as 64 lower-case hexadecimal
// digits and a line end, and with --depfile writes FILE, naming NAME as
// depending on every file that went into the fingerprint, for make or Ninja.
// Any failure is one "error: " line on standard error and status 1, with
// nothing on standard output and no dependency file written.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "vorn_elf/vorn_elf.hpp"

namespace {

constexpr std::string_view kUsage = "usage: vorn-elf-fingerprint SOURCE [--depfile FILE --target NAME]";

struct Arguments {
  std::string source;
  std::optional<std::string> depfile;
  std::optional<std::string> target;
};

int fail(std::string_view message) {
  std::fprintf(stderr, "error: %.*s\n", static_cast<int>(message.size()), message.data());
  return 1;
}

std::optional<Arguments> parse(int argc, char** argv) {
  Arguments arguments;
  std::optional<std::string> source;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    std::optional<std::string>* option = argument == "--depfile"  ? &arguments.depfile
                                         : argument == "--target" ? &arguments.target
                                                                  : nullptr;
    if (option != nullptr) {
      if (i + 1 == argc || option->has_value())
        return std::nullopt;
      *option = argv[++i];
    } else if (argument.starts_with("--") || source) {
      return std::nullopt;
    } else {
      source = argument;
    }
  }
  // A dependency file names its target, so the two come together.
  if (!source || source->empty() || arguments.depfile.has_value() != arguments.target.has_value())
    return std::nullopt;
  arguments.source = std::move(*source);
  return arguments;
}

std::string describe(const vorn_elf::ElfError& error) {
  if (error.kind() == vorn_elf::ElfError::Kind::Io)
    return error.io_error().message();
  return error.message().empty() ? error.debug() : error.message();
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Arguments> arguments = parse(argc, argv);
  if (!arguments)
    return fail(kUsage);

  auto fingerprint = vorn_elf::fingerprint_source(arguments->source);
  if (!fingerprint)
    return fail("cannot fingerprint " + arguments->source + ": " + describe(fingerprint.error()));

  if (arguments->depfile) {
    auto text = vorn_elf::dependency_file(*arguments->target, fingerprint->files);
    if (!text)
      return fail(describe(text.error()));
    std::ofstream out(*arguments->depfile, std::ios::binary | std::ios::trunc);
    out << *text;
    out.close();
    if (!out)
      return fail("cannot write dependency file " + *arguments->depfile);
  }

  static constexpr char kDigits[] = "0123456789abcdef";
  std::string line;
  for (std::uint8_t byte : fingerprint->digest) {
    line += kDigits[byte >> 4];
    line += kDigits[byte & 0xF];
  }
  line += '\n';
  return std::fputs(line.c_str(), stdout) == EOF || std::fflush(stdout) != 0 ? 1 : 0;
}
