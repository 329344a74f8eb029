// The texts of failed checks, and the two ways a failure is reported.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "check_harness/check_context.hpp"
#include "check_harness/check_macros.hpp"
#include "check_harness/check_result.hpp"
#include "check_harness/comparisons.hpp"
#include "check_harness/exception_checks.hpp"

namespace check_harness::detail {

namespace {

// The pointer is nulled before the string is moved out, so a second take gives an empty string
// instead of freeing the same one twice.
std::string take(std::string*& text) {
  if (text == nullptr)
    return {};
  const std::unique_ptr<std::string> owned(std::exchange(text, nullptr));
  return std::move(*owned);
}

}  // namespace

// The result carries an owning raw pointer, which take_failure_text frees. The message starts
// empty.
CheckResult check_failed(std::string text) {
  return {new FailedCheck{std::move(text), {}}};
}

std::string Message::take_text() const {
  return take(text_);
}

// Allocates on first use, so a message that nobody writes costs no allocation and take_text
// returns an empty string for it.
std::string& Message::buffer() {
  if (text_ == nullptr)
    text_ = new std::string;
  return *text_;
}

CheckResult condition_failed(std::string_view condition) {
  return check_failed("assertion failed: " + std::string(condition));
}

std::string relation_failure(const char* operation, const std::string& left, const std::string& right,
                             const char* left_expression, const char* right_expression) {
  std::string text = "assertion `left ";
  text += operation;
  text += " right` failed\n  left: " + left + "\n right: " + right;
  // With "==", 2, 3, a and b the text ends in "left: 2", "right: 3" and "where: left is a, right
  // is b", each on its own line. A null left expression drops the last line; when it is not null,
  // the right one must not be null either.
  if (left_expression != nullptr) {
    text += "\n  where: left is ";
    text += left_expression;
    text += ", right is ";
    text += right_expression;
  }
  return text;
}

std::string near_failure(const std::string& left, const std::string& right, const std::string& tolerance,
                         bool relative, const char* left_expression, const char* right_expression,
                         const char* tolerance_expression) {
  // The flag only picks the formula shown; nothing is compared here. Unlike in relation_failure,
  // all three expressions are appended untested, so none may be null.
  std::string text = relative ? "assertion `|left - right| <= tolerance * max(|left|, |right|)` failed"
                              : "assertion `|left - right| <= tolerance` failed";
  text += "\n  left: " + left + "\n right: " + right + "\n  tolerance: " + tolerance;
  text += "\n  where: left is ";
  text += left_expression;
  text += ", right is ";
  text += right_expression;
  text += ", tolerance is ";
  text += tolerance_expression;
  return text;
}

CheckResult throw_failure(const char* expression, std::string_view expected, std::string_view thrown) {
  std::string text = "assertion failed: `";
  text += expression;
  text += "` ";
  // Follows the quoted expression directly, so it has to read on as the rest of that sentence.
  text += expected;
  text += "\n  threw: ";
  text += thrown;
  return check_failed(std::move(text));
}

std::vector<std::string> Operands::texts() const {
  std::vector<std::string> texts;
  for (const char* written : written_) {
    // Unset entries are skipped, so the result can be shorter than the array and an index does not
    // tell which operand a text came from.
    if (written != nullptr)
      texts.emplace_back(written);
  }
  return texts;
}

std::string failure_text(std::string check_text, std::string message,
                         const std::vector<std::string>& context) {
  // An empty message adds no line. Context lines come last, in the order given, each indented by
  // two spaces like the message.
  if (!message.empty())
    check_text += "\n  message: " + message;
  for (const std::string& line : context)
    check_text += "\n  " + line;
  return check_text;
}

namespace {

// The failure's whole text; frees the failed check.
std::string take_failure_text(CheckResult result, const std::vector<std::string>& context) {
  // Takes ownership first, so the failed check is freed even if building the text throws.
  const std::unique_ptr<FailedCheck> failed(result.failed);
  return failure_text(std::move(failed->text), std::move(failed->message), context);
}

}  // namespace

void FatalSite::operator=(CheckResult result) const {
  // The context lines serve twice, in the text and in the parts, so the text must be built before
  // the parts are moved away. By the time fail_check is called the failed check is already freed.
  FailureParts parts{ContextScope::open_lines(), site.operands.texts()};
  std::string text = take_failure_text(result, parts.context);
  fail_check(std::move(text), site.location, std::move(parts));
}

void RecordedSite::operator=(CheckResult result) const {
  FailureParts parts{ContextScope::open_lines(), site.operands.texts()};
  std::string text = take_failure_text(result, parts.context);
  // Same steps as for a fatal site; only the function that receives the failure differs.
  record_check_failure(std::move(text), site.location, std::move(parts));
}

void fail_step(std::string error_text, const char* expression, SourceLocation location) {
  // There is no CheckResult to free here: the text is built directly, and the expression, which
  // must not be null, becomes the only operand text.
  fail_check(std::string(kErrorAbortMessage) + ": " + error_text, location,
             {ContextScope::open_lines(), {expression}});
}

}  // namespace check_harness::detail
