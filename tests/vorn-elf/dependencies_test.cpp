// The files a fingerprint read, and the dependency file that hands them to
// make or Ninja; real make and real Ninja read back what the writer wrote.
#include <gtest/gtest.h>

#include <chrono>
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

// The folders a build must watch: where a lookup found no regular file
// (missing, under a missing folder, a folder where a file was named, a file
// where a folder was needed), and where each link followed lies, at any depth
// and each once. A plain include that is found adds no folder.
TEST(SourceFingerprint, ListsTheFoldersTheLookupsDependedOn) {
  TempDir dir;
  const fs::path root = fs::canonical(dir.path());
  fs::create_directories(root / "inc/a_folder");
  fs::create_directories(root / "real");
  fs::create_directory_symlink("real", root / "link");
  dir.write("plain.inc", "");
  dir.write("real/a.inc", "#include \"missing.inc\"\n#include \"../plain.inc\"\n");
  const fs::path source = dir.write("source.S",
                                    "#include \"plain.inc\"\n"
                                    "#include \"inc/missing.inc\"\n"
                                    "#include \"gen/deep.inc\"\n"
                                    "#include \"link/a.inc\"\n"
                                    "#include \"inc/a_folder\"\n"
                                    "#include \"plain.inc/below\"\n"
                                    "#include \"link/a.inc\"\n");

  auto fingerprint = vorn_elf::fingerprint_source(source);
  ASSERT_TRUE(test_support::succeeded(fingerprint));
  const std::vector<fs::path> files = {root / "source.S", root / "plain.inc", root / "real/a.inc"};
  EXPECT_EQ(fingerprint->files, files);
  const std::vector<fs::path> folders = {root / "inc", root, root / "real"};
  EXPECT_EQ(fingerprint->folders, folders);
}

TEST(DependencyFile, EscapesWhatBothToolsUnescapeAndAddsAnEmptyRulePerName) {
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
            "  /src/back\\slash.inc\n"
            "\n/src/plain.S:\n"
            "\n/src/with\\ space.inc:\n"
            "\n/src/hash\\#1.inc:\n"
            "\n/src/cost$$.inc:\n"
            "\n/src/c\\:/x.inc:\n"
            "\n/src/back\\slash.inc:\n");
  EXPECT_EQ(*vorn_elf::dependency_file("t", {}), "t:\n");
}

// A name that would read back as another name, or as several, is refused,
// as a target or as a file, and no text is given.
TEST(DependencyFile, RefusesNamesTheToolsCannotReadBack) {
  const std::string refused[] = {"", "line\nend", "carriage\rreturn", "tab\there", "ends:", "ends\\",
                                 "back\\ space", "back\\#hash", "back\\$", "back\\:colon", "a|b", "a;b",
                                 "a\"b", "a'b", "a*b", "a?b", "a<b", "a&b",
                                 // make's own readings: a wildcard, an archive member, an
                                 // assignment, a pattern, a home folder.
                                 "br[1].inc", "a\\x[y", "lib(member)", "x)", "a=b", "a%b", "~root"};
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

// Every name the writer accepts, tried in real make and real Ninja: a change
// to any one file reruns the rule, nothing changed reruns nothing, and with
// every file gone the build still runs instead of stopping. Ninja's own
// record of the names is compared whole. The decoys are names make would
// match if it read the written names as patterns.
TEST(DependencyFile, MakeAndNinjaReadBackEveryNameWritten) {
  const std::vector<fs::path> files = {
      "plain.inc", "with space.inc", "two  spaces",     "hash#.inc",          "dollar$.inc",
      "$$double",  "colon:mid.inc",  "back\\slash.inc", "utf-8 \xC3\xA9.inc", "lib(member).inc",
      "(paren)x",  "open[bracket",   "close]bracket",   "{brace}@!,~+-_."};
  const std::vector<std::string> decoys = {"openbracket", "libmember.inc", "lib"};
  auto text = vorn_elf::dependency_file("out", files);
  ASSERT_TRUE(test_support::succeeded(text));

  struct Tool {
    std::string name;
    std::vector<std::string> argv;
    std::string manifest_name;
    std::string manifest;
  };
  const Tool tools[] = {
      {"ninja",
       {VORN_NINJA_PATH},
       "build.ninja",
       "rule copy\n  command = cp written.d out.d && touch out\n  depfile = out.d\n  deps = gcc\n"
       "build out: copy\n"},
      {"make",
       {VORN_MAKE_PATH, "--no-print-directory"},
       "Makefile",
       "out:\n\tcp written.d out.d && touch out\n-include out.d\n"},
  };
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    TempDir dir;
    dir.write("written.d", *text);
    dir.write(tool.manifest_name, tool.manifest);
    for (const fs::path& file : files)
      dir.write(file.string(), "");
    for (const std::string& decoy : decoys)
      dir.write(decoy, "");
    test_support::ProcessOptions options;
    options.cwd = dir.path();
    const auto reran = [&] {
      const auto built = test_support::run_process(tool.argv, options);
      EXPECT_EQ(built.status, 0) << built.out << built.err;
      return built.out.find("cp written.d") != std::string::npos;
    };
    ASSERT_TRUE(reran());
    EXPECT_FALSE(reran());
    // A change is a time just after the output's: no wait for the clock, and
    // the rerun writes the output later still.
    const auto change = [&](const fs::path& name) {
      fs::last_write_time(dir.path() / name,
                          fs::last_write_time(dir.path() / "out") + std::chrono::microseconds(1));
    };
    for (const std::string& decoy : decoys) {
      change(decoy);
      EXPECT_FALSE(reran()) << decoy;
    }
    for (const fs::path& file : files) {
      change(file);
      EXPECT_TRUE(reran()) << file;
      EXPECT_FALSE(reran()) << file;
    }
    if (tool.name == "ninja") {
      const auto deps = test_support::run_process({VORN_NINJA_PATH, "-t", "deps"}, options);
      ASSERT_EQ(deps.status, 0) << deps.err;
      std::string expected;
      for (const fs::path& file : files)
        expected += "    " + file.string() + "\n";
      const std::size_t first_line_end = deps.out.find('\n');
      ASSERT_NE(first_line_end, std::string::npos) << deps.out;
      EXPECT_EQ(deps.out.substr(first_line_end + 1), expected + "\n");
    }
    for (const fs::path& file : files)
      fs::remove(dir.path() / file);
    EXPECT_TRUE(reran());
  }
}

}  // namespace
