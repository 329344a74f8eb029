// How a check's failure reaches the harness, and the messages around it.
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <catch2/compat/assertions.hpp>
#include <check_harness/check_context.hpp>
#include <check_harness/check_result.hpp>

#include "case_run.hpp"

namespace Catch::Detail {
namespace {

// UNSCOPED_INFO messages, until the next check.
thread_local std::vector<std::string> unscoped_messages;

// ScopedMessage and Capturer pass this callback to their scope together with the address of their
// lines. The state must therefore point at a living std::vector<std::string>, and its lines are
// appended behind those already gathered.
void describe_lines(const void* state, std::vector<std::string>& lines) {
  const auto& own = *static_cast<const std::vector<std::string>*>(state);
  lines.insert(lines.end(), own.begin(), own.end());
}

// Writes a text into the case's output as one piece.
void show(const std::string& text) {
  const std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// "a, f(b, c)" into "a" and "f(b, c)".
std::vector<std::string> split_names(const char* names) {
  std::vector<std::string> parts(1);
  int depth = 0;
  char quote = 0;
  for (const char* at = names; *at != '\0'; ++at) {
    const char c = *at;
    if (quote != 0) {
      // A backslash takes the next character with it, so an escaped quote does not end the
      // literal.
      if (c == '\\' && at[1] != '\0') {
        parts.back() += c;
        parts.back() += *++at;
        continue;
      }
      if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[' || c == '{' || c == '<') {
      ++depth;
    } else if ((c == ')' || c == ']' || c == '}' || c == '>') && depth > 0) {
      // A closing mark at depth 0 is kept as plain text: in "p->x, y" the > leaves the depth at 0,
      // and the comma still splits.
      --depth;
    } else if (c == ',' && depth == 0) {
      parts.emplace_back();
      continue;
    }
    parts.back() += c;
  }
  for (std::string& part : parts) {
    const std::size_t first = part.find_first_not_of(' ');
    const std::size_t last = part.find_last_not_of(' ');
    // A part of nothing but spaces has no first character to find and becomes an empty name; it
    // keeps its place, so later names still line up with their values.
    part = first == std::string::npos ? std::string() : part.substr(first, last - first + 1);
  }
  return parts;
}

// Failures of the checks here end up in this function, which picks one of three ends: shown as
// suppressed, shown and counted as tolerated, or counted as failed and given to the harness.
void deliver(const AssertionSite& site, std::string text) {
  std::vector<std::string> context = check_harness::detail::ContextScope::open_lines();
  context.insert(context.end(), unscoped_messages.begin(), unscoped_messages.end());
  // Cleared before any path below can throw, so a message goes with one check and not with the
  // next one as well.
  unscoped_messages.clear();
  // The text is built while the context still holds its lines; the next statement moves them away.
  std::string whole = check_harness::detail::failure_text(std::move(text), {}, context);
  check_harness::FailureParts parts{std::move(context), {}};
  if (site.expression[0] != '\0')
    parts.expressions.emplace_back(site.expression);
  bool fatal = (site.flags & ResultDisposition::ContinueOnFailure) == 0;
  if ((site.flags & ResultDisposition::SuppressFail) != 0) {
    // A suppressed failure returns ahead of both counters, so it brings neither the abort limit
    // nor an expected failure nearer.
    show(whole + "\n(failed, but " + site.macro + " lets the case go on as passed)");
    return;
  }
  if (failures_tolerated()) {
    count_tolerated_failure();
    show(whole + "\n(a failure that this case's [!mayfail] or [!shouldfail] tag allows)");
    // run_test_case catches this in a tolerant case and swallows it, so the body ends here without
    // the harness seeing a failure.
    if (fatal)
      throw check_harness::CheckFailure{std::move(whole), site.location, std::move(parts)};
    return;
  }
  // Called for fatal failures too, since the call does the counting. With a limit of 2 the first
  // failed check gets false and the second true, which makes even a check that would continue end
  // its case.
  if (count_failed_check())
    fatal = true;  // the run stops at this failure (-a, -x)
  if (fatal)
    check_harness::fail_check(std::move(whole), site.location, std::move(parts));
  check_harness::record_check_failure(std::move(whole), site.location, std::move(parts));
}

}  // namespace

// The check as its source shows it: the macro and "( expression )", or the macro alone where the
// expression is empty.
std::string written(const AssertionSite& site) {
  std::string text = site.macro;
  if (site.expression[0] != '\0') {
    text += "( ";
    text += site.expression;
    text += " )";
  }
  return text;
}

void report_failure(const AssertionSite& site, const std::string& detail) {
  deliver(site, written(site) + "\n" + detail);
}

void clear_unscoped_messages() {
  unscoped_messages.clear();
}

void assertion_passed() {
  count_passed_check();
  if (!unscoped_messages.empty())
    unscoped_messages.clear();
}

std::string current_exception_text() {
  try {
    // Rethrows the exception being handled to find its type, so callers must be inside a catch
    // block; with none in flight, a bare throw ends the program through std::terminate.
    throw;
  } catch (const std::exception& exception) {
    return exception.what();
  } catch (const std::string& text) {
    return text;
  } catch (const char* text) {
    return text != nullptr ? text : "";
  } catch (...) {
    return "Unknown exception";
  }
}

void report_unexpected_exception(const AssertionSite& site) {
  deliver(site, written(site) + "\ndue to unexpected exception with message:\n  " + current_exception_text());
}

void handle_no_exception(const AssertionSite& site) {
  deliver(site, written(site) + "\nbecause no exception was thrown where one was expected");
}

// Needs the exception still being handled. The message must equal the expected text exactly; a
// match counts as a passed check.
void handle_exception_message(const AssertionSite& site, const std::string& expected) {
  const std::string message = current_exception_text();
  if (message == expected) {
    assertion_passed();
    return;
  }
  deliver(site,
          written(site) + "\nwith expansion:\n  " + stringify(message) + " equals: " + stringify(expected));
}

ScopedMessage::ScopedMessage(const MessageStream& message)
    : lines_{message.str()}, scope_(&describe_lines, &lines_) {}

// The scope receives the address of the lines before they are filled, and reads them when a
// failure asks; the loop can therefore add them afterwards.
Capturer::Capturer(const char* names, std::vector<std::string> values) : scope_(&describe_lines, &lines_) {
  const std::vector<std::string> written_names = split_names(names);
  for (std::size_t index = 0; index < values.size(); ++index) {
    // The name is "?" where the split found fewer names than there are values. The conditional
    // makes a temporary string, which the reference keeps alive for this pass.
    const std::string& name = index < written_names.size() ? written_names[index] : std::string("?");
    lines_.push_back(name + " := " + values[index]);
  }
}

void add_unscoped_message(const MessageStream& message) {
  unscoped_messages.push_back(message.str());
}

void warn(const AssertionSite&, const MessageStream& message) {
  show("warning:\n  " + message.str());
}

void fail(const AssertionSite& site, const MessageStream& message) {
  const std::string text = message.str();
  deliver(site, text.empty() ? "failed explicitly" : "failed explicitly with message:\n  " + text);
  throw check_harness::CheckFailure{text, site.location, {}};  // reached only where failures are tolerated
}

void fail_check(const AssertionSite& site, const MessageStream& message) {
  const std::string text = message.str();
  AssertionSite going_on = site;
  // Set on a copy, so the caller's site keeps its flags. The case then goes on after the failure
  // unless deliver finds the run's limit reached.
  going_on.flags |= ResultDisposition::ContinueOnFailure;
  deliver(going_on, text.empty() ? "failed explicitly" : "failed explicitly with message:\n  " + text);
}

void skip(const AssertionSite&, const MessageStream& message) {
  check_harness::skip_case(message.str());
}

}  // namespace Catch::Detail
