/*
 * Builds the report texts for an aborted thread and sorts a caught exception into the right one.
 * describe_abort rethrows the stored exception to learn its type: a failed check gets its source
 * position and parts, while a fixture stage failure or another exception goes through
 * describe_exception. The results are returned as strings and fields; nothing is printed here.
 */
#include "crash/abort_report.hpp"

#include <typeinfo>

#include "crash/exception_names.hpp"

namespace check_harness {

std::string check_failure_report(std::string_view thread, std::string_view message, SourceLocation location) {
  std::string text = "thread '";
  text += thread;
  text += "' failed at ";
  text += location.file_name();
  text += ':';
  text += std::to_string(location.line());
  text += ':';
  text += std::to_string(location.column());
  text += ":\n";
  text += message;
  text += '\n';
  return text;
}

std::string exception_report(std::string_view thread, std::string_view type, std::string_view what) {
  std::string text = "thread '";
  text += thread;
  text += "' failed with an uncaught exception of type ";
  text += type;
  text += ":\n";
  text += what;
  text += '\n';
  return text;
}

std::string terminate_without_exception_report(std::string_view thread) {
  std::string text = "thread '";
  text += thread;
  text += "' failed: terminate called without an active exception\n";
  return text;
}

FailureFields check_failure_fields(std::string_view message, SourceLocation location,
                                   const FailureParts& parts) {
  return {std::string(message), SourcePosition{location.file_name(), location.line(), location.column()},
          parts.context, parts.expressions};
}

namespace {

// An exception's report and message, its text after `prefix`.
AbortDescription describe_exception(std::string_view thread, const std::exception_ptr& error,
                                    std::string_view prefix) {
  try {
    // Rethrowing is how an exception_ptr's type is found; a null pointer here would be undefined
    // behaviour.
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    std::string what = std::string(prefix) + exception.what();
    // typeid on the reference gives the thrown type, so a std::out_of_range is named as such and
    // not as std::exception.
    std::string report = exception_report(thread, demangled_type_name(typeid(exception)), what);
    return {what, std::move(report), {what}};
  } catch (...) {
    std::string what = std::string(prefix) + "an exception that is not a std::exception";
    // Must stay inside this handler, as the name is taken from the exception being handled.
    std::string report = exception_report(thread, current_exception_type_name(), what);
    return {what, std::move(report), {what}};
  }
}

}  // namespace

AbortDescription describe_abort(std::string_view thread, const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const FixtureStageFailure& stage) {
    // Describes the exception the stage carries, not the wrapper, so the report names the original
    // type and the prefix is added once.
    return describe_exception(thread, stage.thrown(), stage.prefix());
  } catch (const CheckFailure& failure) {
    return {failure.message, check_failure_report(thread, failure.message, failure.location),
            check_failure_fields(failure.message, failure.location, failure.parts)};
  } catch (...) {
    // No stage is involved, so the text gets no prefix.
    return describe_exception(thread, std::current_exception(), "");
  }
}

}  // namespace check_harness
