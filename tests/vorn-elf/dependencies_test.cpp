// The files a fingerprint read, and the dependency file that hands them to
// make or Ninja; real Ninja reads back what the writer wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "elf_results.hpp"
#include "expected_stream.hpp"
#include "test_support.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// Files enter in the order of the stream: depth first, each once, a missing
// include skipped; the digest is hash_local_source's.
TEST(SourceFingerprint, ListsTheFilesInTheOrderTheyEnteredTheDigest) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  const std::string source = "#include \"sub/b.inc\"\n#include \"missing.inc\"\n#include \"a.inc\"\n";
  const fs::path path = dir.write("source.S", source);
  dir.write("a.inc", "#include \"sub/b.inc\"\n");
  dir.write("sub/b.inc", "#include \"c.inc\"\n#include \"../source.S\"\n");
  dir.write("sub/c.inc", "C");

  auto fingerprint = vorn_elf::fingerprint_source(path);
  ASSERT_TRUE(test_support::succeeded(fingerprint));
  const fs::path root = fs::canonical(dir.path());
  const std::vector<fs::path> expected = {root / "source.S", root / "sub/b.inc", root / "sub/c.inc",
                                          root / "a.inc"};
  EXPECT_EQ(fingerprint->files, expected);

  vorn_elf::Sha256 digest;
  vorn_elf::VisitedSet visited;
  ASSERT_TRUE(test_support::succeeded(vorn_elf::hash_local_source(digest, path, visited)));
  EXPECT_EQ(fingerprint->digest, digest.finalize());

  auto missing = vorn_elf::fingerprint_source(dir.path() / "nothing.S");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), vorn_elf::ElfError::Kind::Io);
}

TEST(DependencyFile, EscapesWhatBothToolsUnescape) {
  const std::vector<fs::path> files = {"/src/plain.S",   "/src/with space.inc", "/src/hash#1.inc",
                                       "/src/cost$.inc", "/src/c:/x.inc",       "/src/back\\slash.inc"};
  auto text = vorn_elf::dependency_file("out/kernel.fp", files);
  ASSERT_TRUE(test_support::succeeded(text));
  EXPECT_EQ(*text,
            "out/kernel.fp: \\\n"
            "  /src/plain.S \\\n"
            "  /src/with\\ space.inc \\\n"
            "  /src/hash\\#1.inc \\\n"
            "  /src/cost$$.inc \\\n"
            "  /src/c\\:/x.inc \\\n"
            "  /src/back\\slash.inc\n");
  EXPECT_EQ(*vorn_elf::dependency_file("t", {}), "t:\n");
}

// A name that would read back as another name, or as several, is refused,
// as a target or as a file, and no text is given.
TEST(DependencyFile, RefusesNamesTheToolsCannotReadBack) {
  const std::string refused[] = {"",
                                 "line\nend",
                                 "carriage\rreturn",
                                 "tab\there",
                                 "ends:",
                                 "ends\\",
                                 "back\\ space",
                                 "back\\#hash",
                                 "back\\$",
                                 "back\\:colon",
                                 "a|b",
                                 "a;b",
                                 "a\"b",
                                 "a'b",
                                 "a*b",
                                 "a?b",
                                 "a<b",
                                 "a&b"};
  for (const std::string& name : refused) {
    SCOPED_TRACE(::testing::PrintToString(name));
    const std::vector<fs::path> files = {"/ok.inc", name};
    for (const bool as_target : {false, true}) {
      const auto text =
          as_target ? vorn_elf::dependency_file(name, {}) : vorn_elf::dependency_file("out", files);
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error().kind(), vorn_elf::ElfError::Kind::Tool);
      EXPECT_TRUE(text.error().message().starts_with("cannot write \"" + name + "\" to a dependency file: "))
          << text.error().message();
    }
  }
}

// Ninja, given the written file as a rule's depfile, records exactly the
// names that were written.
TEST(DependencyFile, NinjaReadsBackTheNamesWritten) {
  TempDir dir;
  const std::vector<fs::path> files = {"plain.inc",          "with space.inc",
                                       "two  spaces",        "hash#.inc",
                                       "dollar$.inc",        "$$double",
                                       "colon:mid.inc",      "back\\slash.inc",
                                       "utf-8 \xC3\xA9.inc", "(paren)[bracket]{brace}=@%!,~+"};
  auto text = vorn_elf::dependency_file("out", files);
  ASSERT_TRUE(test_support::succeeded(text));
  dir.write("written.d", *text);
  dir.write("build.ninja",
            "rule copy\n  command = cp written.d out.d && touch out\n  depfile = out.d\n  deps = gcc\n"
            "build out: copy\n");
  test_support::ProcessOptions options;
  options.cwd = dir.path();
  const auto built = test_support::run_process({VORN_NINJA_PATH}, options);
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  const auto deps = test_support::run_process({VORN_NINJA_PATH, "-t", "deps"}, options);
  ASSERT_EQ(deps.status, 0) << deps.err;

  std::string expected;
  for (const fs::path& file : files)
    expected += "    " + file.string() + "\n";
  const std::size_t first_line_end = deps.out.find('\n');
  ASSERT_NE(first_line_end, std::string::npos) << deps.out;
  EXPECT_EQ(deps.out.substr(first_line_end + 1), expected + "\n");
}

}  // namespace
