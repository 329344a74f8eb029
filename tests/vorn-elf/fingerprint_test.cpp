// The local source fingerprint on real files. Each test writes its files into
// a fresh directory, builds the byte stream the traversal must feed, and
// compares the digest of that stream with the one the traversal produced.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "test_support.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

namespace fs = std::filesystem;
using Digest = std::array<std::uint8_t, 32>;
using test_support::TempDir;

// The bytes a traversal feeds: file contents and include names, each
// followed by one 0x00.
class Stream {
 public:
  // file() and name() feed the same bytes; the two words only let an expected stream read in the
  // order of the traversal.
  Stream& file(std::string_view content) { return piece(content); }
  Stream& name(std::string_view name) { return piece(name); }
  const std::string& bytes() const { return bytes_; }
  // A new hash is made on each call, so the stream can be digested repeatedly and extended
  // afterwards.
  Digest digest() const {
    vorn_elf::Sha256 sha;
    sha.update(bytes_);
    return sha.finalize();
  }

 private:
  // The separator keeps neighbouring pieces apart: "ab" then "c" gives ab 00 c 00, while "a" then
  // "bc" gives a 00 bc 00.
  Stream& piece(std::string_view text) {
    bytes_ += text;
    bytes_ += '\0';
    return *this;
  }
  std::string bytes_;
};

// The digest of no bytes at all. It differs from the stream of an empty file, which still holds
// one 0x00.
Digest empty_digest() {
  return Stream().digest();
}

// A default-made Traversal holds a successful result, so success proves something only once
// traverse() has filled the object in.
struct Traversal {
  vorn_elf::Result<void> result;
  Digest digest;
  vorn_elf::VisitedSet visited;
};

// One call with a fresh digest, and by default a fresh set. The digest is
// finalised even after a failure so tests can show nothing was fed.
Traversal traverse(const fs::path& source, vorn_elf::VisitedSet visited = {}) {
  vorn_elf::Sha256 sha;
  // The call finishes before the return statement reads the hash and the set, so both show what
  // the traversal left behind, on failure too.
  auto result = vorn_elf::hash_local_source(sha, source, visited);
  return {std::move(result), sha.finalize(), std::move(visited)};
}

Digest fingerprint(const fs::path& source) {
  Traversal run = traverse(source);
  // ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
  // the digest is returned all the same.
  EXPECT_TRUE(run.result.has_value()) << run.result.error().debug();
  return run.digest;
}

// The traversal records canonical paths, so expected ones are resolved likewise. fs::canonical
// throws when a path does not exist, so the files must be written first.
vorn_elf::VisitedSet canonical_set(std::initializer_list<fs::path> paths) {
  vorn_elf::VisitedSet set;
  for (const fs::path& path : paths)
    set.insert(fs::canonical(path));
  return set;
}

TEST(Fingerprint, EmptySourceFeedsOneSeparator) {
  TempDir dir;
  EXPECT_EQ(fingerprint(dir.write("empty.S", "")), Stream().file("").digest());
}

// The #define line begins with '#' as well, but names no file and adds nothing beyond its own
// text.
TEST(Fingerprint, SourceWithoutDirectivesFeedsItsContentOnce) {
  TempDir dir;
  const std::string content = "mov r1, r2\n#define X 1\n";
  EXPECT_EQ(fingerprint(dir.write("plain.S", content)), Stream().file(content).digest());
}

TEST(Fingerprint, MissingIncludeCountsOnceItExists) {
  TempDir dir;
  const std::string source = "#include \"later.inc\"\n";
  const fs::path path = dir.write("source.S", source);
  const Digest before = fingerprint(path);
  // An include that is missing leaves no trace, not even its name: only the source's own content
  // and separator are in the stream.
  EXPECT_EQ(before, Stream().file(source).digest());

  dir.write("later.inc", "x");
  const Digest after = fingerprint(path);
  EXPECT_EQ(after, Stream().file(source).name("later.inc").file("x").digest());
  EXPECT_NE(before, after);
}

TEST(Fingerprint, ChangingAnIncludedFileChangesTheFingerprint) {
  TempDir dir;
  const std::string source = "#include \"a.inc\"\n";
  const fs::path path = dir.write("source.S", source);
  dir.write("a.inc", "one");
  const Digest first = fingerprint(path);
  dir.write("a.inc", "two");
  EXPECT_EQ(fingerprint(path), Stream().file(source).name("a.inc").file("two").digest());
  // A further call on unchanged files must give the second digest again, which differs from the
  // first.
  EXPECT_NE(first, fingerprint(path));
}

// Only quoted directives are followed, however they are spaced, and also in
// comments and disabled blocks: the scan is no preprocessor.
TEST(Fingerprint, FollowsQuotedDirectivesOnly) {
  struct Case {
    std::string line;
    bool followed;
  };
  // White space may stand before and after the '#' and before the quote, or be absent before the
  // quote. Other text before the '#', a different letter case, a longer word, angle brackets or a
  // missing closing quote all rule a directive out.
  const Case cases[] = {
      {"#include \"a.inc\"", true},         {"#include\"a.inc\"", true},
      {"#  include  \"a.inc\" tail", true}, {"  #include \"a.inc\"", true},
      {"/* #include \"a.inc\" */", false},  {"#include <a.inc>", false},
      {"#Include \"a.inc\"", false},        {"#includes \"a.inc\"", false},
      {"#include \"a.inc", false},          {";#include \"a.inc\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    // The file exists in every case, so a line that is not followed was turned down for its form
    // and not for a missing file.
    dir.write("a.inc", "A");
    const std::string source = c.line + "\n";
    Stream expected;
    expected.file(source);
    if (c.followed)
      expected.name("a.inc").file("A");
    EXPECT_EQ(fingerprint(dir.write("source.S", source)), expected.digest());
  }
}

TEST(Fingerprint, DirectivesInCommentsAndDisabledBlocksAreFollowed) {
  TempDir dir;
  dir.write("a.inc", "A");
  dir.write("b.inc", "B");
  const std::string source = "/*\n#include \"a.inc\"\n*/\n#if 0\n#include \"b.inc\"\n#endif\n";
  EXPECT_EQ(fingerprint(dir.write("source.S", source)),
            Stream().file(source).name("a.inc").file("A").name("b.inc").file("B").digest());
}

// Both sources have the same length and differ in one byte of the trailing comment, so the digests
// differ while the same include is reached.
TEST(Fingerprint, BytesAfterTheClosingQuoteChangeTheDigestButNotTheFilesReached) {
  TempDir dir;
  dir.write("a.inc", "A");
  Traversal plain = traverse(dir.write("one.S", "#include \"a.inc\" // x\n"));
  Traversal other = traverse(dir.write("two.S", "#include \"a.inc\" // y\n"));
  ASSERT_TRUE(plain.result && other.result);
  EXPECT_NE(plain.digest, other.digest);
  EXPECT_EQ(plain.visited, canonical_set({dir.path() / "one.S", dir.path() / "a.inc"}));
  EXPECT_EQ(other.visited, canonical_set({dir.path() / "two.S", dir.path() / "a.inc"}));
}

// A name is fed for each directive that finds a file, but content only when that file first enters
// the visited set.
TEST(Fingerprint, SameFileTwiceFeedsItsContentOnceAndItsNameTwice) {
  TempDir dir;
  dir.write("a.inc", "A");
  const std::string source = "#include \"a.inc\"\n#include \"a.inc\"\n";
  EXPECT_EQ(fingerprint(dir.write("source.S", source)),
            Stream().file(source).name("a.inc").file("A").name("a.inc").digest());
}

// Files are told apart by canonical path, while the name fed is the spelling in the directive. All
// three spellings therefore appear, with one "A" after the first.
TEST(Fingerprint, AliasesOfOneFileFeedItsContentOnceAndEachName) {
  TempDir dir;
  dir.write("a.inc", "A");
  fs::create_symlink("a.inc", dir.path() / "link.inc");
  const std::string source = "#include \"./a.inc\"\n#include \"a.inc\"\n#include \"link.inc\"\n";
  EXPECT_EQ(fingerprint(dir.write("source.S", source)),
            Stream().file(source).name("./a.inc").file("A").name("a.inc").name("link.inc").digest());
}

TEST(Fingerprint, CycleEndsAfterNamingTheFirstFileAgain) {
  TempDir dir;
  const std::string source = "#include \"worker.inc\"\n";
  const std::string worker = "#include \"source.S\"\nfirst";
  const fs::path path = dir.write("source.S", source);
  dir.write("worker.inc", worker);

  Stream expected;
  // The whole of the worker goes in before the names found in it, so "first" comes ahead of
  // "source.S" although it stands after the directive.
  expected.file(source).name("worker.inc").file(worker).name("source.S");
  // The four pieces with their separators take 22+1, 10+1, 25+1 and 8+1 bytes, which is 69.
  ASSERT_EQ(expected.bytes().size(), 69u);
  Traversal run = traverse(path);
  ASSERT_TRUE(run.result.has_value()) << run.result.error().debug();
  EXPECT_EQ(run.digest, expected.digest());
  EXPECT_EQ(run.visited, canonical_set({path, dir.path() / "worker.inc"}));
}

// The CR is no part of the name looked up, yet it stays in the content fed, as the "A\r\n" piece
// shows.
TEST(Fingerprint, CrLfLinesFindTheSameDirectives) {
  TempDir dir;
  dir.write("a.inc", "A\r\n");
  dir.write("b.inc", "B");
  const std::string source = "#include \"a.inc\"\r\n#include \"b.inc\"\r\n";
  EXPECT_EQ(fingerprint(dir.write("source.S", source)),
            Stream().file(source).name("a.inc").file("A\r\n").name("b.inc").file("B").digest());
}

TEST(Fingerprint, NestedIncludesAreLookedUpBesideTheirIncludingFile) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  dir.write("sub/b.inc", "#include \"c.inc\"\n");
  dir.write("sub/c.inc", "C");
  // A decoy beside the source. The name fed would be "c.inc" either way, so only the content shows
  // which directory was searched.
  dir.write("c.inc", "wrong C");
  const std::string source = "#include \"sub/b.inc\"\n";
  EXPECT_EQ(
      fingerprint(dir.write("source.S", source)),
      Stream().file(source).name("sub/b.inc").file("#include \"c.inc\"\n").name("c.inc").file("C").digest());
}

// Joining an absolute path onto a directory gives the absolute path alone. The stream carries the
// full name as written in the directive.
TEST(Fingerprint, AbsoluteIncludeReplacesTheDirectory) {
  TempDir sources;
  TempDir elsewhere;
  const fs::path target = elsewhere.write("abs.inc", "ABS");
  const std::string source = "#include \"" + target.string() + "\"\n";
  EXPECT_EQ(fingerprint(sources.write("source.S", source)),
            Stream().file(source).name(target.string()).file("ABS").digest());
}

// Saves the working directory and goes back to it, for tests of bare names.
class WorkingDirectory {
 public:
  // The old directory is saved in the initialiser list, before the body changes to the new one.
  explicit WorkingDirectory(const fs::path& path) : saved_(fs::current_path()) { fs::current_path(path); }
  ~WorkingDirectory() { fs::current_path(saved_); }
  // A copy would restore the directory a second time, perhaps after another change, so copying is
  // ruled out.
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  fs::path saved_;
};

TEST(Fingerprint, BareSourceNameLooksUpIncludesInTheWorkingDirectory) {
  TempDir dir;
  dir.write("a.inc", "A");
  // The empty name stands for the directory itself, which is no regular file, so the second
  // directive adds nothing.
  const std::string source = "#include \"a.inc\"\n#include \"\"\n";
  dir.write("source.S", source);
  // Declared after dir, so it is destroyed first and the process has left the directory before dir
  // goes away.
  WorkingDirectory inside(dir.path());
  EXPECT_EQ(fingerprint("source.S"), Stream().file(source).name("a.inc").file("A").digest());
}

TEST(Fingerprint, InvalidUtf8InANameIsLookedUpWithReplacementCharacters) {
  TempDir dir;
  const std::string replaced = "bad\xEF\xBF\xBD.inc";
  const std::string source = "#include \"bad\xFF.inc\"\n";
  const fs::path path = dir.write("source.S", source);
  dir.write("bad\xFF.inc", "raw bytes");
  // The byte 0xFF becomes EF BF BD before the lookup, so the file whose name holds the raw byte is
  // not found.
  EXPECT_EQ(fingerprint(path), Stream().file(source).digest());

  dir.write(replaced, "replaced");
  // The stream holds the replaced name, the one that was looked up, and not the raw byte from the
  // source.
  EXPECT_EQ(fingerprint(path), Stream().file(source).name(replaced).file("replaced").digest());
}

TEST(Fingerprint, NamesThatFormNoRegularFileAreSkipped) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder");
  fs::create_symlink("nowhere.inc", dir.path() / "dangling.inc");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.inc").c_str(), 0644), 0) << std::strerror(errno);
  // This file exists so that a lookup cutting the last name at its NUL byte would find it and
  // change the digest.
  dir.write("a.inc", "A");
  // Every directive here names a directory, device, pipe, dangling link, a
  // name too long for the system, or (with its NUL byte) no path at all.
  const std::string source = std::string("#include \"\"\n#include \"folder\"\n#include \"/dev/null\"\n") +
                             "#include \"pipe.inc\"\n#include \"dangling.inc\"\n#include \"" +
                             std::string(5000, 'n') + "\"\n#include \"a.inc" + std::string(1, '\0') + "x\"\n";
  EXPECT_EQ(fingerprint(dir.write("source.S", source)), Stream().file(source).digest());
}

// A path that does not exist has no canonical form to record, so the set stays empty as well as
// the digest.
TEST(Fingerprint, MissingSourceFailsWithoutFeedingOrRecording) {
  TempDir dir;
  Traversal run = traverse(dir.path() / "missing.S");
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().kind(), vorn_elf::ElfError::Kind::Io);
  EXPECT_EQ(run.result.error().io_error().value(), ENOENT);
  EXPECT_EQ(run.digest, empty_digest());
  EXPECT_TRUE(run.visited.empty());
}

// A directory does have a canonical path, which enters the set before the read fails with EISDIR.
// The digest still sees nothing.
TEST(Fingerprint, DirectorySourceFailsAfterItsPathWasRecorded) {
  TempDir dir;
  Traversal run = traverse(dir.path());
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().kind(), vorn_elf::ElfError::Kind::Io);
  EXPECT_EQ(run.result.error().io_error().value(), EISDIR);
  EXPECT_EQ(run.digest, empty_digest());
  EXPECT_EQ(run.visited, canonical_set({dir.path()}));
}

// A pipe given as the source is refused at once instead of waiting for a writer.
TEST(Fingerprint, PipeSourceFailsWithoutBlocking) {
  TempDir dir;
  const fs::path pipe = dir.path() / "pipe.S";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0) << std::strerror(errno);
  // Opening a pipe for plain blocking reading waits until a writer appears, and none ever does
  // here, so a blocking open would hang the test.
  Traversal run = traverse(pipe);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().kind(), vorn_elf::ElfError::Kind::Io);
}

TEST(Fingerprint, SourceAlreadyInTheSetFeedsNothing) {
  TempDir dir;
  const fs::path path = dir.write("source.S", "#include \"a.inc\"\n");
  dir.write("a.inc", "A");
  Traversal run = traverse(path, canonical_set({path}));
  ASSERT_TRUE(run.result.has_value()) << run.result.error().debug();
  EXPECT_EQ(run.digest, empty_digest());
  // The size stays 1 because a source found in the set is not scanned, so its include is never
  // reached.
  EXPECT_EQ(run.visited.size(), 1u);
}

TEST(Fingerprint, SecondCallOnOneDigestAndSetSkipsWhatTheFirstEntered) {
  TempDir dir;
  dir.write("a.inc", "A");
  const std::string one = "#include \"a.inc\"\n";
  const std::string two = "#include \"a.inc\"\ntwo\n";
  vorn_elf::Sha256 sha;
  vorn_elf::VisitedSet visited;
  ASSERT_TRUE(vorn_elf::hash_local_source(sha, dir.write("one.S", one), visited));
  ASSERT_TRUE(vorn_elf::hash_local_source(sha, dir.write("two.S", two), visited));
  // The second source adds its own content and the name of the include, but not "A" again, since
  // the shared set already holds that file.
  EXPECT_EQ(sha.finalize(), Stream().file(one).name("a.inc").file("A").file(two).name("a.inc").digest());
}

// An include that is a regular file but cannot be read stops the whole
// traversal with that error, before any later line is looked at. The kernel's
// memory file of this process is regular, yet reading its first page fails.
TEST(Fingerprint, UnreadableIncludeStopsTheTraversal) {
  const fs::path unreadable = "/proc/self/mem";
  struct stat status;
  // Where the file is absent or not regular, the directive would merely be skipped and no read
  // could fail, so the test is skipped.
  if (::stat(unreadable.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    GTEST_SKIP() << "no regular /proc/self/mem to provoke a read failure";
  }
  TempDir dir;
  dir.write("after.inc", "after");
  const fs::path path = dir.write("source.S", "#include \"/proc/self/mem\"\n#include \"after.inc\"\n");
  Traversal run = traverse(path);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().kind(), vorn_elf::ElfError::Kind::Io);
  EXPECT_EQ(run.result.error().io_error().value(), EIO);
  // The error names the include that failed, not the source that asked for it.
  EXPECT_EQ(run.result.error().path(), unreadable);
  // The include was recorded before its read failed, and after.inc is absent because the traversal
  // stopped there.
  EXPECT_EQ(run.visited, canonical_set({path, unreadable}));
}

// A chain of 50,000 includes, hashed on a thread with a 2 MiB stack: the
// traversal's depth must not live on the call stack.
TEST(Fingerprint, DeepIncludeChainRunsOnASmallStack) {
  constexpr int kDepth = 50000;
  TempDir dir;
  Stream expected;
  // File f0 includes f1, f1 includes f2 and so on, and f49999 holds only "end". The expected
  // stream is built in the same pass, because a chain is entered in the order of its numbers.
  for (int i = 0; i < kDepth; ++i) {
    const std::string content = i + 1 < kDepth ? "#include \"f" + std::to_string(i + 1) + "\"\n" : "end\n";
    dir.write("f" + std::to_string(i), content);
    // f0 is the source itself and no directive names it, so its content comes without a name
    // before it.
    if (i > 0)
      expected.name("f" + std::to_string(i));
    expected.file(content);
  }

  // The job lives on this thread's stack and the worker gets a pointer to it, so the thread must
  // be joined before the test reads it or returns.
  struct Job {
    fs::path source;
    Traversal run;
  } job{dir.path() / "f0", {}};
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 2 * 1024 * 1024), 0);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void* argument) -> void* {
        auto* job = static_cast<Job*>(argument);
        job->run = traverse(job->source);
        return nullptr;
      },
      &job);
  // The attributes are needed only for the creation. Destroying them before the check of started
  // releases them on both outcomes.
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(started, 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);

  ASSERT_TRUE(job.run.result.has_value()) << job.run.result.error().debug();
  EXPECT_EQ(job.run.digest, expected.digest());
  // Each file of the chain is entered exactly once, so the set holds 50,000 paths.
  EXPECT_EQ(job.run.visited.size(), static_cast<std::size_t>(kDepth));
}

}  // namespace
