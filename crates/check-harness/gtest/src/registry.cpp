// The tests as written, the parameterised suites expanded, and the parts of
// Test and Environment that run outside the templates.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "front_end.hpp"
#include "test_state.hpp"

namespace testing {

// Collects what a test program declares, before and during its run, in function-local statics, so
// registration from static initialisers works in whatever order the translation units start. Plain
// tests go straight into the list, while parameterised ones wait as closures until
// expand_parameterised runs them. The check for uninstantiated suites reads the instance counts,
// so its callers expand first. RecordProperty files a value by the calling state under a lock, and
// take_properties empties that store between runs.
Test::Test() = default;
Test::~Test() = default;

bool Test::HasFatalFailure() {
  return internal::test_state().fatal_failure;
}

bool Test::HasNonfatalFailure() {
  return internal::test_state().nonfatal_failure;
}

bool Test::IsSkipped() {
  return internal::test_state().skipped;
}

namespace internal {
namespace {

struct PropertyStore {
  std::mutex lock;
  RecordedProperties recorded;
};

PropertyStore& property_store() {
  static PropertyStore store;
  return store;
}

// The attributes GoogleTest's documents give a test, a suite or the run,
// which a property may not take the place of.
bool reserved_key(const std::string& key, const TestState& state) {
  // The XML writer puts run and suite properties beside its own attributes in one element, where a
  // second "tests", for instance, would make the document ill-formed.
  static const char* const kRun[] = {"disabled",    "errors", "failures", "name",
                                     "random_seed", "tests",  "time",     "timestamp"};
  static const char* const kSuite[] = {"disabled", "errors", "failures",  "name",
                                       "tests",    "time",   "timestamp", "skipped"};
  static const char* const kTest[] = {"classname",   "name", "status", "time",   "type_param",
                                      "value_param", "file", "line",   "result", "timestamp"};
  const auto in = [&](const auto& keys) {
    for (const char* each : keys) {
      if (key == each)
        return true;
    }
    return false;
  };
  // The order matters: internal_run::run sets state.test before it calls a suite hook, so a null
  // test means outside any test, and in_suite_hook tells the rest apart.
  if (state.test == nullptr)
    return in(kRun);
  return state.in_suite_hook ? in(kSuite) : in(kTest);
}

// The last value wins but the first position stays: recording a=1, b=2, a=3 leaves a=3, b=2.
void set_property(Properties& properties, const std::string& key, const std::string& value) {
  for (auto& [name, kept] : properties) {
    if (name == key) {
      kept = value;
      return;
    }
  }
  properties.emplace_back(key, value);
}

}  // namespace

// Leaves an empty store behind, so a repeated run does not inherit the properties of the round
// before.
RecordedProperties take_properties() {
  PropertyStore& store = property_store();
  const std::lock_guard guard(store.lock);
  return std::exchange(store.recorded, RecordedProperties{});
}

}  // namespace internal

void Test::RecordProperty(const std::string& key, const std::string& value) {
  const internal::TestState& state = internal::test_state();
  if (internal::reserved_key(key, state)) {
    ADD_FAILURE() << "Reserved key used in RecordProperty(): \"" << key
                  << "\" is an attribute the result files already give.";
    return;
  }
  internal::PropertyStore& store = internal::property_store();
  const std::lock_guard guard(store.lock);
  if (state.test == nullptr)
    internal::set_property(store.recorded.run, key, value);
  else if (state.in_suite_hook)
    internal::set_property(store.recorded.suites[state.test->suite], key, value);
  else
    internal::set_property(store.recorded.tests[state.test], key, value);
}

namespace internal {
namespace {

// TEST_P suites by name: where the first test is, how many tests their
// instantiations made, and whether a missing one is allowed.
struct ParamSuite {
  // Null until note_param_suite sees a TEST_P; instance counts and allowances can create the entry
  // without one.
  const char* file = nullptr;
  int line = 0;
  std::size_t instances = 0;
  bool allowed = false;
};

std::map<std::string, ParamSuite>& param_suites() {
  static std::map<std::string, ParamSuite> suites;
  return suites;
}

// What the added test reports.
class UninstantiatedSuite final : public Test {
 public:
  UninstantiatedSuite(std::string suite, const char* file, int line)
      : suite_(std::move(suite)), file_(file), line_(line) {}

 private:
  void TestBody() override {
    ADD_FAILURE_AT(file_, line_)
        << "Parameterized test suite " << suite_
        << " has TEST_P tests, but no INSTANTIATE_TEST_SUITE_P gives it any value, so "
           "none of them runs. Add an instantiation, or write\n\n"
           "GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST("
        << suite_ << ");\n\nin the namespace the suite is defined in if that is meant.";
  }

  std::string suite_;
  const char* file_;
  int line_;
};

struct Expansions {
  std::mutex lock;
  std::vector<std::function<void()>> pending;
};

Expansions& expansions() {
  static Expansions instance;
  return instance;
}

}  // namespace

// The runner keeps pointers to these elements, so nothing may be added once register_with_harness
// has taken them: growth would move the tests.
std::vector<TestRegistration>& registered_tests() {
  static std::vector<TestRegistration> tests;
  return tests;
}

bool register_test(TestRegistration registration) {
  registered_tests().push_back(std::move(registration));
  return true;
}

bool register_expansion(std::function<void()> expand) {
  Expansions& shared = expansions();
  const std::lock_guard guard(shared.lock);
  shared.pending.push_back(std::move(expand));
  return true;
}

// The closures are swapped out under the lock but run after it is released, so one that registers
// a further expansion does not deadlock. A second call finds the list empty and adds no test
// twice.
void expand_parameterised() {
  std::vector<std::function<void()>> pending;
  {
    Expansions& shared = expansions();
    const std::lock_guard guard(shared.lock);
    pending.swap(shared.pending);
  }
  for (const std::function<void()>& expand : pending)
    expand();
}

void note_param_suite(const char* suite, const char* file, int line) {
  ParamSuite& entry = param_suites()[suite];
  // The first TEST_P noted gives the suite its location; later ones leave it alone.
  if (entry.file == nullptr) {
    entry.file = file;
    entry.line = line;
  }
}

void note_param_instances(const char* suite, std::size_t count) {
  param_suites()[suite].instances += count;
}

bool allow_uninstantiated(const char* suite) {
  param_suites()[suite].allowed = true;
  return true;
}

void register_uninstantiated_checks() {
  static bool done = false;
  if (std::exchange(done, true))
    return;
  for (const auto& [name, suite] : param_suites()) {
    // Without a noted TEST_P there is nothing to report, even if the suite was instantiated or
    // allowed.
    if (suite.file == nullptr || suite.instances != 0 || suite.allowed)
      continue;
    TestRegistration check;
    check.suite = "GoogleTestVerification";
    check.name = "UninstantiatedParameterizedTestSuite<" + name + ">";
    check.file = suite.file;
    check.line = suite.line;
    // The closure owns a copy of the name, so it does not depend on the map entry.
    check.factory = [suite_name = name, file = suite.file, line = suite.line]() -> Test* {
      return new UninstantiatedSuite(suite_name, file, line);
    };
    check.set_up_suite = nullptr;
    check.tear_down_suite = nullptr;
    register_test(std::move(check));
  }
}

// One slot per thread, so tests on different threads do not see each other's parameter.
// internal_run::run fills it before the fixture is constructed and clears it at the end.
const void*& current_param() {
  thread_local const void* param = nullptr;
  return param;
}

}  // namespace internal
}  // namespace testing
