// Colour of result words: sequences from the terminal description, and when
// colour applies at all, seen from a real pseudo-terminal.
#include "report/colour.hpp"

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "executables.hpp"
#include "test_support.hpp"

namespace check_harness {
namespace {

// The terminal's sequences for foreground colours 2, 1 and 3, as the xterm-256color description
// gives them.
const std::string kGreen = "\x1b[32m";
const std::string kRed = "\x1b[31m";
const std::string kYellow = "\x1b[33m";

TEST(Palette, TakesSequencesFromTheTerminalDescription) {
  const Palette palette = Palette::from_terminal("xterm-256color");
  // Without this description on the machine the palette would be plain, and the comparisons below
  // would say nothing about the sequences.
  ASSERT_TRUE(palette.enabled());
  const std::string reset = "\x1b(B\x1b[m";  // sgr0 of the xterm family
  EXPECT_EQ(palette.paint("ok", Colour::Green), kGreen + "ok" + reset);
  EXPECT_EQ(palette.paint("FAILED", Colour::Red), kRed + "FAILED" + reset);
  EXPECT_EQ(palette.paint("ignored", Colour::Yellow), kYellow + "ignored" + reset);
}

TEST(Palette, PlainWithoutAUsableDescription) {
  // No type, an unknown type, and known types without colour capabilities.
  for (const char* term : {static_cast<const char*>(nullptr), "", "no-such-terminal-type", "dumb", "vt100"}) {
    const Palette palette = Palette::from_terminal(term);
    // A null term cannot be streamed as text, so the report shows "(unset)" in its place.
    EXPECT_EQ(palette.paint("ok", Colour::Green), "ok") << (term ? term : "(unset)");
    EXPECT_EQ(palette.paint("FAILED", Colour::Red), "FAILED") << (term ? term : "(unset)");
  }
  EXPECT_EQ(Palette::plain().paint("ok", Colour::Green), "ok");
}

TEST(Palette, SkipsColourNumbersBeyondTheColourCount) {
  // A two-colour terminal compiled into a private database: red (1) exists,
  // green (2) and yellow (3) do not.
  test_support::TempDir dir;
  // setaf prints its parameter after "3", so colour 1 becomes ESC[31m. The doubled backslashes
  // leave \E for tic to translate.
  const auto source = dir.write("two.src",
                                "vorn-two|two-colour terminal for tests,\n"
                                "\tcolors#2, setaf=\\E[3%p1%dm, sgr0=\\E[m,\n");
  const auto compiled =
      test_support::run_process({"/usr/bin/tic", "-o", dir.path().string(), source.string()});
  ASSERT_EQ(compiled.status, 0) << compiled.err;

  const char* previous = std::getenv("TERMINFO");
  // Copied into a string, because the setenv below may invalidate the pointer that getenv
  // returned.
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  ::setenv("TERMINFO", dir.path().c_str(), 1);
  // The description has to be looked up while TERMINFO names the private directory; painting
  // afterwards works from what the palette already holds.
  const Palette palette = Palette::from_terminal("vorn-two");
  // An unset variable is removed again, not set to empty, so later tests in this process see the
  // environment they started with.
  if (saved) {
    ::setenv("TERMINFO", saved->c_str(), 1);
  } else {
    ::unsetenv("TERMINFO");
  }
  EXPECT_EQ(palette.paint("FAILED", Colour::Red), "\x1b[31mFAILED\x1b[m");
  // With two colours the valid numbers are 0 and 1, so green, number 2, leaves the word unpainted.
  EXPECT_EQ(palette.paint("ok", Colour::Green), "ok");
  EXPECT_EQ(palette.paint("ignored", Colour::Yellow), "ignored");
}

// ---------------------------------------------------------------------------
// Whole runs of the executable.

// Runs `argv` with its standard output and error on a new pseudo-terminal and
// returns what the terminal received, carriage returns dropped.
std::string run_on_terminal(const std::vector<std::string>& argv,
                            const std::map<std::string, std::optional<std::string>>& env, int* status) {
  // Everything the child needs is built before the fork.
  std::vector<std::string> env_strings = test_support::environment_with(env);
  // These pointers lead into env_strings, which must not change or go away before the child has
  // called execve.
  std::vector<char*> envp;
  for (auto& entry : env_strings)
    envp.push_back(entry.data());
  // execve finds the end of both arrays by a null pointer.
  envp.push_back(nullptr);
  // A copy, since execve takes pointers to non-const characters and argv is const.
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& arg : args)
    argp.push_back(arg.data());
  argp.push_back(nullptr);

  int master = -1;
  // The child gets the new terminal as its standard input, output and error, and the parent reads
  // all of it from master.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty failed";
    // The status is left untouched here, so the -1 its callers start with still fails their check.
    return {};
  }
  if (pid == 0) {
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  std::string received;
  char buffer[4096];
  // The output is drained before the wait below. Waiting first could hang, with the child blocked
  // on a full terminal buffer and the parent blocked on the child.
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      received.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      // A signal interrupted the read before any data came, so it is tried again.
      continue;
    } else {
      break;  // EIO once the child side is closed
    }
  }
  ::close(master);
  // An end by signal is reported as -1, which cannot be confused with an exit code.
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  std::string text;
  // The terminal turns each "\n" into "\r\n"; without this the expected lines, which end in a
  // plain newline, would not be found.
  for (char c : received) {
    if (c != '\r')
      text += c;
  }
  return text;
}

const std::string& kCheck = test_support::kElfCheck;

// An empty optional asks for an environment without TERM, which is not the same as an empty value.
test_support::ProcessOptions with_term(std::optional<std::string> term) {
  test_support::ProcessOptions options;
  options.env["TERM"] = std::move(term);
  return options;
}

TEST(ColourRun, AutoColoursResultWordsOnATerminal) {
  int status = -1;
  const std::string text =
      run_on_terminal({kCheck, "--color", "auto"}, {{"TERM", "xterm-256color"}}, &status);
  EXPECT_EQ(status, 0) << text;
  const Palette palette = Palette::from_terminal("xterm-256color");
  const std::string ok = palette.paint("ok", Colour::Green);
  // The colour covers the word alone: the reset comes before the newline here, and before the full
  // stop in the summary line.
  EXPECT_NE(text.find("test tests::applies_ostrel_fields ... " + ok + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("test result: " + ok + ". 5 passed;"), std::string::npos) << text;
}

TEST(ColourRun, AutoWithCaptureOffIsPlainEvenOnATerminal) {
  int status = -1;
  const std::string text =
      run_on_terminal({kCheck, "--color", "auto", "--no-capture"}, {{"TERM", "xterm-256color"}}, &status);
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("test tests::applies_ostrel_fields ... ok\n"), std::string::npos) << text;
  // The search for the escape byte covers the whole output, so a coloured summary would fail too.
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

TEST(ColourRun, TerseColoursItsCharactersOnATerminal) {
  int status = -1;
  const std::string text = run_on_terminal({kCheck, "-q"}, {{"TERM", "xterm-256color"}}, &status);
  EXPECT_EQ(status, 0) << text;
  const std::string dot = Palette::from_terminal("xterm-256color").paint(".", Colour::Green);
  // Each dot is painted by itself, so five tests give five full sequences and not one round the
  // whole row.
  EXPECT_NE(text.find("\nrunning 5 tests\n" + dot + dot + dot + dot + dot + "\n"), std::string::npos) << text;
}

TEST(ColourRun, AlwaysNeedsADescriptionButNoTerminal) {
  // Through a pipe, with a known, an unknown and no terminal type.
  const auto coloured = test_support::run_process({kCheck, "--color", "always"}, with_term("xterm-256color"));
  EXPECT_EQ(coloured.status, 0);
  // Output goes through a pipe here, so the colour comes from the option and not from a terminal.
  EXPECT_NE(coloured.out.find(" ... " + kGreen + "ok"), std::string::npos) << coloured.out;

  // With no description there are no sequences to send, so "always" falls back to plain words and
  // the run still succeeds.
  for (const std::optional<std::string>& term :
       {std::optional<std::string>("no-such-terminal-type"), std::optional<std::string>()}) {
    const auto plain = test_support::run_process({kCheck, "--color", "always"}, with_term(term));
    EXPECT_EQ(plain.status, 0);
    EXPECT_NE(plain.out.find("test tests::applies_ostrel_fields ... ok\n"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos) << plain.out;
  }
}

TEST(ColourRun, ListingIsNeverColoured) {
  int status = -1;
  const std::string text =
      run_on_terminal({kCheck, "--list", "--color", "always"}, {{"TERM", "xterm-256color"}}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(text.find("5 tests, 0 benchmarks"), std::string::npos) << text;
  // Both the option and the terminal ask for colour here, and the listing must still hold no
  // escape byte.
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

}  // namespace
}  // namespace check_harness
