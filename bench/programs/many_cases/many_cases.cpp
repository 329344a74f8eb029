// A harness executable with MANY_CASES_COUNT trivial cases, to price what the
// harness itself costs per case. The descriptor table is built at compile
// time, as a hand-written registry would be.
#include <cstddef>

#include "check_harness/check_harness.hpp"

namespace {

constexpr std::size_t kCaseCount = MANY_CASES_COUNT;
static_assert(kCaseCount <= 100000, "names hold five digits");

constexpr char kPrefix[] = "tests::case_";
constexpr std::size_t kDigits = 5;
constexpr std::size_t kNameSize = sizeof kPrefix + kDigits;  // the prefix's NUL makes room for ours

struct NameTable {
  char text[kCaseCount][kNameSize];
};

// Zero-padded numbers keep the names in ascending byte order, as a registry must be.
constexpr NameTable make_names() {
  NameTable table{};
  for (std::size_t index = 0; index < kCaseCount; ++index) {
    char* name = table.text[index];
    std::size_t length = 0;
    for (; kPrefix[length] != '\0'; ++length)
      name[length] = kPrefix[length];
    std::size_t rest = index;
    for (std::size_t digit = kDigits; digit > 0; --digit) {
      name[length + digit - 1] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
  }
  return table;
}
constexpr NameTable kNames = make_names();

check_harness::RunnerResult trivial() {
  return {};
}

struct CaseTable {
  check_harness::CheckCase cases[kCaseCount];
};

constexpr CaseTable make_cases() {
  CaseTable table{};
  for (std::size_t index = 0; index < kCaseCount; ++index) {
    check_harness::CheckCase& entry = table.cases[index];
    entry.name = kNames.text[index];
    entry.source_path = "bench/many_cases/many_cases.cpp";
    entry.start_line = 1;
    entry.start_col = 1;
    entry.end_line = 1;
    entry.end_col = 1;
    entry.runner = &trivial;
  }
  return table;
}
constexpr CaseTable kCases = make_cases();

struct Registry {
  const check_harness::CheckCase* entries[kCaseCount];
};

constexpr Registry make_registry() {
  Registry registry{};
  for (std::size_t index = 0; index < kCaseCount; ++index)
    registry.entries[index] = &kCases.cases[index];
  return registry;
}
constinit const Registry kRegistry = make_registry();

void run_all() {
  check_harness::run_check_harness(kRegistry.entries, kCaseCount);
}

}  // namespace

int main(int argc, char** argv) {
  return check_harness::start_runtime(argc, argv, &run_all);
}
