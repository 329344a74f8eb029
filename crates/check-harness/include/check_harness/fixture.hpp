// Cases with a fixture: the fixture is constructed on the case's thread
// before the body and destroyed after it, and the body sees its members.
//
//   #include <check_harness/fixture.hpp>
//
//   struct ScratchImage {
//     ScratchImage() : bytes(64, 0) {}
//     std::vector<std::uint8_t> bytes;
//   };
//
//   VORN_FIXTURE_CASE(ScratchImage, image, writes_a_word) {
//     VORN_CHECK(write(bytes, 0, word).has_value());
//   }
//
// A failed check or an exception in the constructor fails the case with
// "fixture set-up failed: ..."; one in the destructor with "fixture tear-down
// failed: ..." (a destructor that checks must be declared noexcept(false),
// or the failure ends the process). The fixture is destroyed after a failed
// body too; the body's failure is then the one reported.
#pragma once

#include <memory>
#include <new>

#include "check_harness/registration.hpp"

namespace check_harness {
namespace detail {

// Called inside a catch handler: rethrows the exception in hand with the
// stage named in its message.
[[noreturn]] void fail_fixture_stage(const char* stage);

template <class Case>
RunnerResult run_fixture_case() {
  // Destroyed by hand rather than through std::optional or a smart pointer,
  // whose destroying members are noexcept: a tear-down that fails a check
  // would end the process instead of failing the case.
  struct Storage {
    alignas(Case) unsigned char bytes[sizeof(Case)];
  };
  const std::unique_ptr<Storage> storage = std::make_unique<Storage>();
  Case* fixture = nullptr;
  try {
    fixture = ::new (static_cast<void*>(storage->bytes)) Case();
  } catch (...) {
    fail_fixture_stage("set-up");
  }
  try {
    fixture->body();
  } catch (...) {
    // The body's failure is the one to report; a tear-down failing as well
    // would only hide it.
    try {
      fixture->~Case();
    } catch (...) {
    }
    throw;
  }
  try {
    fixture->~Case();
  } catch (...) {
    fail_fixture_stage("tear-down");
  }
  return {};
}

}  // namespace detail
}  // namespace check_harness

// Defines and registers the case "module::name", whose body is a member
// function of a class derived from `fixture`.
#define VORN_FIXTURE_CASE(fixture, module, name)                                                           \
  namespace {                                                                                              \
  struct VORN_CHECK_CASE_JOIN_(module, name) final : fixture {                                             \
    void body();                                                                                           \
  };                                                                                                       \
  }                                                                                                        \
  [[maybe_unused]] static const bool VORN_CHECK_CASE_FLAG_(module, name) = ::check_harness::register_case( \
      #module "::" #name, &::check_harness::detail::run_fixture_case<VORN_CHECK_CASE_JOIN_(module, name)>, \
      ::check_harness::CaseOptions{}, VORN_SOURCE_LOCATION_());                                            \
  void VORN_CHECK_CASE_JOIN_(module, name)::body()
