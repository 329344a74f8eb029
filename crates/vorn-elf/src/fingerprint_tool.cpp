// vorn-elf-fingerprint SOURCE [--depfile FILE --target NAME]
//
// Prints the local source fingerprint of SOURCE as 64 lower-case hexadecimal
// digits and a line end, and with --depfile writes FILE, naming NAME as
// depending on every file that went into the fingerprint and every folder
// whose entries decided what its includes found, for make or Ninja. Any
// failure is one "error: " line on standard error and status 1, with nothing
// on standard output and no dependency file left written.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What went wrong, naming the file when it is not the one the message names
// already.
std::string describe(const vorn_elf::ElfError& error, const std::filesystem::path& named = {}) {
  if (error.kind() != vorn_elf::ElfError::Kind::Io)
    return error.message().empty() ? error.debug() : error.message();
  std::string text;
  if (!error.path().empty() && error.path() != named)
    text = error.path().string() + ": ";
  return text + error.io_error().message();
}

// Writes `text` to `path` whole, or gives the reason it could not.
std::optional<std::string> write_file(const std::string& path, const std::string& text) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr)
    return std::strerror(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
  const int write_error = errno;
  if (std::fclose(out) != 0 || !written)
    return std::strerror(written ? errno : write_error);
  return std::nullopt;
}

// A standard descriptor the process started without is opened on /dev/null,
// so that no file opened later takes its number and receives what was meant
// for it. Whether standard output was one of them.
bool standard_output_was_closed() {
  bool closed = false;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    closed = closed || fd == STDOUT_FILENO;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd)
      ::close(opened);
  }
  return closed;
}

int cannot_write_fingerprint(int error) {
  return fail(std::string("cannot write the fingerprint to standard output: ") +
              (error != 0 ? std::strerror(error) : "write failed"));
}

}  // namespace

int main(int argc, char** argv) {
  if (standard_output_was_closed())
    return cannot_write_fingerprint(EBADF);
  const std::optional<Arguments> arguments = parse(argc, argv);
  if (!arguments)
    return fail(kUsage);

  auto fingerprint = vorn_elf::fingerprint_source(arguments->source);
  if (!fingerprint)
    return fail("cannot fingerprint " + arguments->source + ": " +
                describe(fingerprint.error(), arguments->source));

  if (arguments->depfile) {
    std::vector<std::filesystem::path> prerequisites = fingerprint->files;
    prerequisites.insert(prerequisites.end(), fingerprint->folders.begin(), fingerprint->folders.end());
    auto text = vorn_elf::dependency_file(*arguments->target, prerequisites);
    if (!text)
      return fail(describe(text.error()));
    if (auto reason = write_file(*arguments->depfile, *text))
      return fail("cannot write dependency file " + *arguments->depfile + ": " + *reason);
  }

  static constexpr char kDigits[] = "0123456789abcdef";
  std::string line;
  for (std::uint8_t byte : fingerprint->digest) {
    line += kDigits[byte >> 4];
    line += kDigits[byte & 0xF];
  }
  line += '\n';
  // Standard output may be a full device or a closed descriptor: a
  // fingerprint that did not arrive is a failure like any other, and the
  // dependency file written for it goes, so that no build trusts either.
  errno = 0;
  if (std::fputs(line.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
    const int write_error = errno;
    if (arguments->depfile)
      std::remove(arguments->depfile->c_str());
    return cannot_write_fingerprint(write_error);
  }
  return 0;
}
