// Capture stays exact whatever a case does to the standard streams: a case
// that buffers them, one that forks a printing child and one that mixes puts
// with std::cout on two threads run on 8 threads beside plain printers, and
// every case's output comes through whole and in its own section. Repeated,
// since a fault here shows in some runs only.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "executables.hpp"
#include "report_text.hpp"
#include "test_support.hpp"

namespace {

using test_support::ProcessResult;

const std::string kStreamUseFixture = STREAM_USE_FIXTURE_PATH;
constexpr int kRuns = 10;
constexpr long kMixedLines = 20000;  // per thread, as the fixture prints them

ProcessResult run_fixture(std::map<std::string, std::optional<std::string>> env = {},
                          std::vector<std::string> extra_arguments = {}, const char* threads = "8") {
  std::vector<std::string> arguments{kStreamUseFixture, "--test-threads", threads, "--show-output"};
  arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
  return test_support::run_process(arguments, test_support::hermetic_options(std::move(env)));
}

// The captured output of each case in the successes section, by case name,
// and everything on standard output before that section.
struct Sections {
  std::string before;
  std::map<std::string, std::string> output;
};

Sections sections_of(const std::string& out) {
  Sections sections;
  const std::string heading = "\nsuccesses:\n\n";
  const std::size_t start = out.find(heading);
  sections.before = out.substr(0, start);
  if (start == std::string::npos)
    return sections;
  const std::string list_heading = "\nsuccesses:\n";
  const std::size_t end = out.find(list_heading, start + heading.size());
  std::size_t at = start + heading.size();
  while (at < end && out.compare(at, 5, "---- ") == 0) {
    const std::size_t name_end = out.find(" stdout ----\n", at);
    const std::string name = out.substr(at + 5, name_end - at - 5);
    const std::size_t body = name_end + std::string(" stdout ----\n").size();
    std::size_t next = out.find("\n---- ", body);
    next = next == std::string::npos || next > end ? end : next + 1;
    // The report puts a line end after each case's bytes.
    sections.output[name] = out.substr(body, next - body - 1);
    at = next;
  }
  return sections;
}

std::string printer_lines(int printer) {
  std::string lines;
  for (int line = 1; line <= 20; ++line)
    lines += "printer " + std::to_string(printer) + " line " + std::to_string(line) + "\n";
  return lines;
}

TEST(StreamUse, EveryCaseKeepsItsOwnOutputExactUnderEightThreads) {
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    const ProcessResult result = run_fixture();
    ASSERT_EQ(result.status, 0) << result.err;
    const Sections sections = sections_of(result.out);

    EXPECT_EQ(sections.output.at("tests::buffers_its_streams"),
              "buffered stdout line\nbuffered stderr line\nunbuffered again\n");
    for (int printer = 1; printer <= 4; ++printer)
      EXPECT_EQ(sections.output.at("tests::prints_lines_" + std::to_string(printer)), printer_lines(printer));
    EXPECT_EQ(sections.output.at("tests::forks_a_printing_child"), "before the fork\nafter the child\n");

    // The child wrote to the real descriptors, where a process without the
    // harness writes.
    EXPECT_NE(sections.before.find("child printf line\nchild cout line\n"), std::string::npos)
        << sections.before;
    EXPECT_EQ(result.err, "child stderr line\n");

    const std::vector<std::string> mixed =
        test_support::lines_of(sections.output.at("tests::mixes_puts_and_cout"));
    EXPECT_EQ(std::count(mixed.begin(), mixed.end(), "puts line"), kMixedLines);
    EXPECT_EQ(std::count(mixed.begin(), mixed.end(), "cout line"), kMixedLines);
    EXPECT_EQ(mixed.size(), 2 * static_cast<std::size_t>(kMixedLines));
  }
}

// With the opt-out, the harness leaves the streams alone: nothing is captured,
// every text reaches the real descriptors, and buffering is the program's own.
// Uncaptured, the cases' bytes and the harness's result lines share the
// descriptors, in the pieces the program's own buffering writes them: puts on
// an unbuffered stream writes a line's text, then its end, and a full buffer
// goes out wherever it is cut, in a forked child as well. So the texts are
// looked for without their line ends, and the case that writes 400 kB of
// lines from two threads is left out: its full buffers would cut the others.
// One case at a time: a case that sets a stream's buffering (setvbuf) may do
// so only while no other thread uses that stream, and here the streams are
// the program's own.
TEST(StreamUse, TheOptOutLeavesTheStreamsToTheProgram) {
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    const ProcessResult result =
        run_fixture({{"VORN_CHECK_NO_INTERPOSE", "1"}}, {"--skip", "mixes_puts_and_cout"}, "1");
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(sections_of(result.out).output.size(), 0u);
    for (const char* text : {"buffered stdout line", "unbuffered again", "child printf line",
                             "before the fork", "after the child", "printer 3 line 20"})
      EXPECT_NE(result.out.find(text), std::string::npos) << text;
    EXPECT_NE(result.err.find("buffered stderr line"), std::string::npos);
  }
}

}  // namespace
