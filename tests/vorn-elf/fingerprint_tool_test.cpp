// vorn-elf-fingerprint run as a build script runs it: whole outputs compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::run_process;
using test_support::TempDir;

// Runs the built tool as a child process and compares exit status, standard output and standard
// error with literal expected text. Each test works in its own temporary directory and puts this
// path in front of the arguments it gives to `run_process`. One test covers success and the
// dependency file's layout, one covers bad arguments and files, and the last goes through a shell
// to break standard output. The failure tests also check that no dependency file remains.
const std::string kTool = VORN_ELF_FINGERPRINT_PATH;
const std::string kUsage = "error: usage: vorn-elf-fingerprint SOURCE [--depfile FILE --target NAME]\n";

// Binary mode keeps line ends as written. A file that cannot be opened reads as an empty string,
// so a missing dependency file shows up as a mismatch.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The two files of the worked example: their stream is known byte for byte.
TEST(FingerprintTool, PrintsTheDigestAndWritesTheDependencyFile) {
  TempDir dir;
  dir.write("source.S", "#include \"worker.inc\"\n");
  // The two files include each other, so the stream ends with the name "source.S" where the cycle
  // closes instead of repeating the source's content.
  dir.write("worker.inc", "#include \"source.S\"\nfirst");
  const fs::path depfile = dir.path() / "kernel.fp.d";

  const auto plain = run_process({kTool, (dir.path() / "source.S").string()});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  // SHA-256 of the 69-byte stream: source, "worker.inc", worker, "source.S".
  EXPECT_EQ(plain.out, "e4a6ca76f083da09bd6f2785758a74d00f5b0960cf61be552a64a66f9e54245d\n");

  test_support::ProcessOptions options;
  // The relative name "source.S" below resolves only from this directory. The digest must still
  // equal that of the absolute spelling, so the source's own path cannot be part of the stream.
  options.cwd = dir.path();
  const auto with_depfile =
      run_process({kTool, "source.S", "--depfile", depfile.string(), "--target", "kernel.fp"}, options);
  EXPECT_EQ(with_depfile.status, 0) << with_depfile.err;
  EXPECT_EQ(with_depfile.out, plain.out);
  // The dependency file lists resolved paths, so the expected ones are made canonical in case the
  // temporary directory is itself reached through a link.
  const fs::path root = fs::canonical(dir.path());
  const std::string source = (root / "source.S").string();
  const std::string worker = (root / "worker.inc").string();
  // After the main rule, each prerequisite gets an empty rule of its own, which lets make go on
  // when a listed file has since been deleted.
  EXPECT_EQ(read(depfile),
            "kernel.fp: \\\n  " + source + " \\\n  " + worker + "\n\n" + source + ":\n\n" + worker + ":\n");
}

TEST(FingerprintTool, FailuresAreOneErrorLineAndStatusOne) {
  TempDir dir;
  dir.write("source.S", "plain\n");
  const std::string source = (dir.path() / "source.S").string();
  const std::string missing = (dir.path() / "missing.S").string();
  // The kernel's memory file of a process is regular, yet reading its first
  // page fails.
  const std::string reads_mem = dir.write("mem.S", "#include \"/proc/self/mem\"\n").string();
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{}, kUsage},
      {{source, "--depfile", "out.d"}, kUsage},
      {{source, "--target", "out"}, kUsage},
      {{source, "--depfile"}, kUsage},
      {{source, source}, kUsage},
      {{source, "--verbose"}, kUsage},
      {{missing}, "error: cannot fingerprint " + missing + ": No such file or directory\n"},
      {{dir.path().string()}, "error: cannot fingerprint " + dir.path().string() + ": Is a directory\n"},
      {{source, "--depfile", (dir.path() / "no/such/dir/out.d").string(), "--target", "out"},
       "error: cannot write dependency file " + (dir.path() / "no/such/dir/out.d").string() +
           ": No such file or directory\n"},
      // The file that failed is named when it is not the source.
      {{reads_mem}, "error: cannot fingerprint " + reads_mem + ": /proc/self/mem: Input/output error\n"},
      {{source, "--depfile", (dir.path() / "out.d").string(), "--target", "bad\ntarget"},
       "error: cannot write \"bad\ntarget\" to a dependency file: it holds a line end or another control "
       "character\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(::testing::PrintToString(argv));
    const auto result = run_process(argv);
    EXPECT_EQ(result.status, 1);
    // This holds for the unwritable dependency file too, so the digest must not be printed before
    // that failure is known.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "out.d"));
}

// A fingerprint that cannot reach standard output, full or closed, is a
// failure like the others, and leaves no dependency file behind.
TEST(FingerprintTool, AnUnwritableStandardOutputIsOneErrorLine) {
  TempDir dir;
  const std::string source = dir.write("source.S", "plain\n").string();
  const std::string depfile = (dir.path() / "out.d").string();
  const std::pair<std::string, std::string> outputs[] = {
      {">/dev/full", "No space left on device"},
      {">&-", "Bad file descriptor"},
  };
  for (const auto& [redirection, reason] : outputs) {
    SCOPED_TRACE(redirection);
    for (const bool with_depfile : {false, true}) {
      // The word after the script becomes `$0`, so `"$@"` starts at the tool. The redirection is
      // joined to the script text because the shell must parse it as syntax, and `exec` makes the
      // status the tool's own.
      std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" " + redirection, "sh", kTool, source};
      if (with_depfile)
        argv.insert(argv.end(), {"--depfile", depfile, "--target", "out"});
      const auto result = run_process(argv);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "error: cannot write the fingerprint to standard output: " + reason + "\n");
      EXPECT_FALSE(fs::exists(depfile));
    }
  }
}

}  // namespace
