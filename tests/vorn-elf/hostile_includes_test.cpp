// The fingerprint on include trees built to hurt it: deep chains with back
// edges, long cycles, a file named ten thousand times, symbolic-link loops,
// special files, over-long names and a file that vanishes between its test
// and its read. Every traversal runs on a thread with a 2 MiB stack under a
// watchdog, so a traversal that blocks or recurses fails its test instead of
// hanging or crashing the suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "expected_stream.hpp"
#include "test_support.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

namespace fs = std::filesystem;
using Digest = std::array<std::uint8_t, 32>;
using test_support::TempDir;

constexpr std::size_t kCaseStack = 2 * 1024 * 1024;
// Generous limits that only a blocked or runaway traversal reaches, also in
// sanitizer builds on a busy machine; they measure nothing.
constexpr auto kWatchdog = std::chrono::seconds(20);
constexpr auto kLongWatchdog = std::chrono::seconds(120);

struct Outcome {
  vorn_elf::Result<void> result;
  Digest digest;
  vorn_elf::VisitedSet visited;
};

struct Job {
  fs::path source;
  std::promise<Outcome> done;
};

// Hashes `source` with a fresh digest and set on a detached thread with the
// harness's default case stack. Nothing when the traversal has not finished
// within the watchdog's limit; the thread is then left behind, blocked, and
// the test fails without waiting for it.
std::optional<Outcome> hash_on_case_stack(const fs::path& source, std::chrono::seconds limit = kWatchdog) {
  auto job = std::make_unique<Job>();
  job->source = source;
  std::future<Outcome> finished = job->done.get_future();

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kCaseStack);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void* argument) -> void* {
        std::unique_ptr<Job> job(static_cast<Job*>(argument));
        vorn_elf::Sha256 sha;
        vorn_elf::VisitedSet visited;
        auto result = vorn_elf::hash_local_source(sha, job->source, visited);
        job->done.set_value(Outcome{std::move(result), sha.finalize(), std::move(visited)});
        return nullptr;
      },
      job.get());
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    ADD_FAILURE() << "pthread_create: " << std::strerror(started);
    return std::nullopt;
  }
  job.release();  // the thread owns it now
  if (finished.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "the traversal of " << source << " did not finish within " << limit.count() << " s";
    return std::nullopt;
  }
  return finished.get();
}

std::string directive(std::string_view name) {
  return "#include \"" + std::string(name) + "\"\n";
}

void make_fifo(const fs::path& path) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path << ": " << std::strerror(errno);
}

// Every file of a 50,000-deep chain also names a pipe with no writer and the
// file before it. The traversal must reach the bottom on a 2 MiB stack, never
// open the pipe, and on the way back feed each back edge's name, since the
// earlier file was entered already.
TEST(HostileIncludes, DeepChainWithBackEdgesAndAPipeAtEveryLevel) {
  constexpr int kDepth = 50000;
  TempDir dir;
  make_fifo(dir.path() / "pipe");
  auto name = [](int level) { return "f" + std::to_string(level); };
  auto content = [&](int level) {
    std::string text = directive("pipe");
    if (level + 1 < kDepth)
      text += directive(name(level + 1));
    if (level > 0)
      text += directive(name(level - 1));
    return text;
  };
  ExpectedStream expected;
  for (int level = 0; level < kDepth; ++level) {
    dir.write(name(level), content(level));
    if (level > 0)
      expected.piece(name(level));
    expected.piece(content(level));
  }
  for (int level = kDepth - 1; level > 0; --level)
    expected.piece(name(level - 1));

  auto outcome = hash_on_case_stack(dir.path() / name(0), kLongWatchdog);
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->result.has_value()) << outcome->result.error().debug();
  EXPECT_EQ(outcome->digest, expected.digest());
  EXPECT_EQ(outcome->visited.size(), static_cast<std::size_t>(kDepth));
  ::testing::Test::RecordProperty("include_chain_depth", kDepth);
}

// A ring of 1,000 files, each naming the next and the previous one: each
// content is fed once, and every directive that closes a loop feeds its name.
TEST(HostileIncludes, RingOfAThousandFilesEnds) {
  constexpr int kFiles = 1000;
  TempDir dir;
  auto name = [](int index) { return "r" + std::to_string((index + kFiles) % kFiles) + ".inc"; };
  auto content = [&](int index) { return directive(name(index + 1)) + directive(name(index - 1)); };
  ExpectedStream expected;
  for (int index = 0; index < kFiles; ++index) {
    dir.write(name(index), content(index));
    if (index > 0)
      expected.piece(name(index));
    expected.piece(content(index));
  }
  // The last file's directives both name entered files; then each file on the
  // way back names its predecessor, which was entered too.
  expected.piece(name(kFiles)).piece(name(kFiles - 2));
  for (int index = kFiles - 2; index >= 0; --index)
    expected.piece(name(index - 1));

  auto outcome = hash_on_case_stack(dir.path() / name(0));
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->result.has_value()) << outcome->result.error().debug();
  EXPECT_EQ(outcome->digest, expected.digest());
  EXPECT_EQ(outcome->visited.size(), static_cast<std::size_t>(kFiles));
}

// One file named 10,000 times under four spellings, one through a symbolic
// link: its content counts once, every directive's own name counts.
TEST(HostileIncludes, OneFileNamedTenThousandTimes) {
  constexpr int kDirectives = 10000;
  TempDir dir;
  const std::string shared = "shared\n" + directive("source.S");
  dir.write("shared.inc", shared);
  fs::create_directory(dir.path() / "sub");
  fs::create_symlink("shared.inc", dir.path() / "alias.inc");
  const std::array<std::string, 4> spellings = {"shared.inc", "./shared.inc", "sub/../shared.inc",
                                                "alias.inc"};
  std::string source;
  for (int index = 0; index < kDirectives; ++index)
    source += directive(spellings[index % spellings.size()]);
  const fs::path path = dir.write("source.S", source);

  ExpectedStream expected;
  expected.piece(source).piece(spellings[0]).piece(shared).piece("source.S");
  for (int index = 1; index < kDirectives; ++index)
    expected.piece(spellings[index % spellings.size()]);

  auto outcome = hash_on_case_stack(path);
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->result.has_value()) << outcome->result.error().debug();
  EXPECT_EQ(outcome->digest, expected.digest());
  EXPECT_EQ(outcome->visited.size(), 2u);
}

// Links that loop, and a chain of links longer than the system follows, have
// no readable status: their directives are skipped. A source that is such a
// loop cannot be resolved and fails before anything is fed.
TEST(HostileIncludes, SymbolicLinkLoopsAreSkipped) {
  TempDir dir;
  const fs::path& root = dir.path();
  fs::create_symlink("loop_b", root / "loop_a");
  fs::create_symlink("loop_a", root / "loop_b");
  fs::create_symlink("self", root / "self");
  dir.write("target.inc", "target");
  constexpr int kLinks = 60;  // beyond the 40 links a lookup follows
  fs::create_symlink("target.inc", root / "link0");
  for (int index = 1; index < kLinks; ++index)
    fs::create_symlink("link" + std::to_string(index - 1), root / ("link" + std::to_string(index)));
  const std::string source = directive("loop_a") + directive("self") + directive("loop_b/x") +
                             directive("link" + std::to_string(kLinks - 1)) + directive("link0");

  auto outcome = hash_on_case_stack(dir.write("source.S", source));
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->result.has_value()) << outcome->result.error().debug();
  EXPECT_EQ(outcome->digest, ExpectedStream().piece(source).piece("link0").piece("target").digest());

  auto looped = hash_on_case_stack(root / "loop_a");
  ASSERT_TRUE(looped);
  ASSERT_FALSE(looped->result);
  EXPECT_EQ(looped->result.error().kind(), vorn_elf::ElfError::Kind::Io);
  EXPECT_EQ(looped->result.error().io_error().value(), ELOOP);
  EXPECT_EQ(looped->digest, ExpectedStream().digest());
  EXPECT_TRUE(looped->visited.empty());
}

// A pipe without a writer, an endless device and a directory, named directly
// and through links: none is a regular file, so none is opened, and nothing
// waits on them. As a source, the endless device is refused, not read.
TEST(HostileIncludes, SpecialFilesAreNeverRead) {
  TempDir dir;
  const fs::path& root = dir.path();
  make_fifo(root / "pipe");
  fs::create_symlink("pipe", root / "pipe_link");
  fs::create_symlink("/dev/zero", root / "zero_link");
  fs::create_directory(root / "folder");
  fs::create_symlink("folder", root / "folder_link");
  const std::string source = directive("pipe") + directive("pipe_link") + directive("/dev/zero") +
                             directive("zero_link") + directive("/dev/urandom") + directive("folder") +
                             directive("folder_link") + directive(".");

  auto outcome = hash_on_case_stack(dir.write("source.S", source));
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->result.has_value()) << outcome->result.error().debug();
  EXPECT_EQ(outcome->digest, ExpectedStream().piece(source).digest());
  EXPECT_EQ(outcome->visited.size(), 1u);

  for (const fs::path& special : {fs::path("/dev/zero"), root / "zero_link", root / "pipe_link"}) {
    auto refused = hash_on_case_stack(special);
    ASSERT_TRUE(refused) << special;
    ASSERT_FALSE(refused->result) << special;
    EXPECT_EQ(refused->result.error().kind(), vorn_elf::ElfError::Kind::Io) << special;
    EXPECT_EQ(refused->digest, ExpectedStream().digest()) << special;
  }
}

// Names whose path is longer than the system accepts are skipped even when,
// spelled shorter, they would reach an existing file.
TEST(HostileIncludes, NamesLongerThanThePathLimitAreSkipped) {
  TempDir dir;
  dir.write("a.inc", "A");
  std::string detour;
  while (detour.size() <= PATH_MAX)
    detour += "./";
  const std::string source = directive(detour + "a.inc") + directive(std::string(NAME_MAX + 1, 'a')) +
                             directive("/" + detour + dir.path().string() + "/a.inc");

  auto outcome = hash_on_case_stack(dir.write("source.S", source));
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->result.has_value()) << outcome->result.error().debug();
  EXPECT_EQ(outcome->digest, ExpectedStream().piece(source).digest());
}

// A file that is removed after its directive found it regular and before the
// traversal reads it: the whole call fails with the Io error, later lines are
// never scanned, and the digest holds only the partial stream, which the
// caller must not take for a fingerprint. The descriptor link of an open,
// unlinked file reproduces that moment without a race: its status is the
// removed file's, while its path no longer resolves.
TEST(HostileIncludes, IncludeRemovedBeforeItsReadFailsTheTraversal) {
  TempDir dir;
  const fs::path gone = dir.write("gone.inc", "gone");
  const int held = ::open(gone.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0) << std::strerror(errno);
  ASSERT_EQ(::unlink(gone.c_str()), 0) << std::strerror(errno);
  const std::string removed = "/proc/self/fd/" + std::to_string(held);
  struct stat status;
  if (::stat(removed.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(held);
    GTEST_SKIP() << "no descriptor links in /proc to stand for a removed file";
  }
  dir.write("after.inc", "after");
  const std::string source = directive("after.inc") + directive(removed) + directive("after.inc");
  const fs::path path = dir.write("source.S", source);

  auto outcome = hash_on_case_stack(path);
  ::close(held);
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(outcome->result);
  EXPECT_EQ(outcome->result.error().kind(), vorn_elf::ElfError::Kind::Io);
  EXPECT_EQ(outcome->result.error().io_error().value(), ENOENT);
  EXPECT_EQ(outcome->digest,
            ExpectedStream().piece(source).piece("after.inc").piece("after").piece(removed).digest());
  EXPECT_EQ(outcome->visited.size(), 2u);
}

}  // namespace
