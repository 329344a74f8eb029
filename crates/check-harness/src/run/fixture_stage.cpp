// A fixture's set-up or tear-down that failed: the failure keeps its kind,
// position and type, and its message says which stage it came from, so that
// a report does not blame the case's body for it.
#include <cxxabi.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "check_harness/fixture.hpp"
#include "crash/abort_report.hpp"

namespace check_harness::detail {

void fail_fixture_stage(const char* stage) {
  const std::string prefix = std::string("fixture ") + stage + " failed: ";
  try {
    throw;
  } catch (abi::__forced_unwind&) {
    throw;  // a thread ending itself is no fixture failure, and must go on unwinding
  } catch (CheckFailure& failure) {
    failure.message.insert(0, prefix);
    throw;
  } catch (const std::exception& exception) {
    throw FixtureStageFailure(prefix, exception.what(), std::current_exception());
  } catch (...) {
    throw FixtureStageFailure(prefix, "an exception that is not a std::exception", std::current_exception());
  }
}

}  // namespace check_harness::detail
