// A hostile terminal database: TERMINFO names a directory whose compiled entry
// for the terminal in use is truncated, oversized, lies in its header, or is
// noise. Colour must then be either applied or left off; the run's report is
// otherwise unchanged and nothing crashes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "executables.hpp"
#include "report/colour.hpp"
#include "test_support.hpp"

namespace {

using test_support::kElfCheck;

// A real compiled entry to cut down; every Debian system has this one.
std::optional<std::string> real_entry() {
  for (const char* path : {"/lib/terminfo/x/xterm-256color", "/usr/share/terminfo/x/xterm-256color"}) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream bytes;
      bytes << in.rdbuf();
      return bytes.str();
    }
  }
  return std::nullopt;
}

std::string little_endian_shorts(std::initializer_list<std::uint16_t> values) {
  std::string bytes;
  for (std::uint16_t value : values) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
  }
  return bytes;
}

std::string noise(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes)
    byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

struct HostileEntry {
  std::string name;
  std::string bytes;
};

std::vector<HostileEntry> hostile_entries(const std::string& real) {
  constexpr std::uint16_t kLegacyMagic = 0432;
  constexpr std::uint16_t kExtendedMagic = 01036;
  return {
      {"empty", ""},
      {"one byte", real.substr(0, 1)},
      {"header only", real.substr(0, 12)},
      {"cut in the names", real.substr(0, 20)},
      {"cut in a third", real.substr(0, real.size() / 3)},
      {"cut in half", real.substr(0, real.size() / 2)},
      {"last byte missing", real.substr(0, real.size() - 1)},
      {"a MiB of zeros after it", real + std::string(1 << 20, '\0')},
      {"a MiB of noise", noise(1 << 20, 7)},
      {"header claims the largest sections",
       little_endian_shorts({kLegacyMagic, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF}) + noise(4096, 1)},
      {"header claims negative sections",
       little_endian_shorts({kLegacyMagic, 0xFFFF, 0xFFFE, 0xFFFF, 0xFFFF, 0xFFFF}) + noise(64, 2)},
      {"string offsets past the table",
       little_endian_shorts({kLegacyMagic, 4, 0, 0, 8, 2}) + "abc" + std::string(1, '\0') +
           little_endian_shorts({0x7FF0, 0x7FF0, 0x7FF0, 0x7FF0, 0x7FF0, 0x7FF0, 0x7FF0, 0x7FF0}) + "x"},
      {"extended numbers, truncated",
       little_endian_shorts({kExtendedMagic, 8, 2, 40, 40, 100}) + noise(30, 3)},
      {"noise with a legacy magic", little_endian_shorts({kLegacyMagic}) + noise(5000, 4)},
  };
}

// A TERMINFO tree holding `bytes` as the entry for `term`.
std::filesystem::path database_with(const test_support::TempDir& dir, const std::string& term,
                                    const std::string& bytes) {
  const std::filesystem::path database = dir.path() / "terminfo";
  std::filesystem::create_directories(database / term.substr(0, 1));
  std::ofstream(database / term.substr(0, 1) / term, std::ios::binary | std::ios::trunc) << bytes;
  return database;
}

std::string without_colour_sequences(const std::string& text) {
  static const std::regex sequence("\x1b(\\[[0-9;?]*[A-Za-z]|\\(B)");
  return std::regex_replace(text, sequence, "");
}

TEST(HostileTerminfo, PaletteIsPlainOrComplete) {
  const std::optional<std::string> real = real_entry();
  if (!real)
    GTEST_SKIP() << "no compiled xterm-256color entry on this system";
  test_support::TempDir dir;
  std::vector<HostileEntry> entries = hostile_entries(*real);
  // Every length the real entry can be cut to, too.
  for (std::size_t length = 0; length < real->size(); length += 7)
    entries.push_back({"cut at " + std::to_string(length), real->substr(0, length)});

  const char* previous = std::getenv("TERMINFO");
  const std::string saved = previous != nullptr ? previous : "";
  for (const HostileEntry& entry : entries) {
    const std::filesystem::path database = database_with(dir, "vorn-hostile", entry.bytes);
    ::setenv("TERMINFO", database.c_str(), 1);
    const check_harness::Palette palette = check_harness::Palette::from_terminal("vorn-hostile");
    const std::string painted = palette.paint("ok", check_harness::Colour::Green);
    EXPECT_TRUE(painted == "ok" || without_colour_sequences(painted) == "ok")
        << entry.name << ": " << testing::PrintToString(painted);
  }
  if (previous != nullptr)
    ::setenv("TERMINFO", saved.c_str(), 1);
  else
    ::unsetenv("TERMINFO");
}

// The real executable, coloured on request, with each hostile entry standing
// in for the terminal in use and for a name only the hostile database knows.
TEST(HostileTerminfo, ReportIsUnchangedApartFromColour) {
  const std::optional<std::string> real = real_entry();
  if (!real)
    GTEST_SKIP() << "no compiled xterm-256color entry on this system";
  const auto plain = test_support::run_process({kElfCheck, "--test-threads=1", "--color=never"},
                                               test_support::hermetic_options());
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string expected = test_support::mask_duration(plain.out);

  for (const HostileEntry& entry : hostile_entries(*real)) {
    for (const std::string term : {"xterm-256color", "vorn-hostile"}) {
      test_support::TempDir dir;
      const std::filesystem::path database = database_with(dir, term, entry.bytes);
      const auto coloured = test_support::run_process(
          {kElfCheck, "--test-threads=1", "--color=always"},
          test_support::hermetic_options(
              {{"TERMINFO", database.string()}, {"TERMINFO_DIRS", std::nullopt}, {"TERM", term}}));
      EXPECT_EQ(coloured.signal, 0) << entry.name << " as " << term;
      EXPECT_EQ(coloured.status, 0) << entry.name << " as " << term << ": " << coloured.err;
      const std::string shown = test_support::mask_duration(coloured.out);
      EXPECT_EQ(without_colour_sequences(shown), expected) << entry.name << " as " << term;
      // What the harness made of the entry, for the reliability report.
      RecordProperty("terminfo " + entry.name + " as " + term, shown == expected ? "plain" : "coloured");
    }
  }
}

}  // namespace
