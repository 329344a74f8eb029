/*
 * Picks the stack for each new thread from two attribute objects: system_stack_ is fixed at
 * construction, while own_stack_ is pointed at another pool piece by each successful next().
 */
#include "threads/case_thread_attributes.hpp"

#include <string>
#include <system_error>

#include "check_harness/debug_text.hpp"
#include "crash/process_exit.hpp"

namespace check_harness {

namespace {

void must_prepare(int error) {
  // pthread calls return their error number rather than set errno, so the result is tested
  // directly.
  if (error != 0) {
    abort_process("failed to prepare case threads: " +
                  detail::error_code_debug(error, std::generic_category().message(error)));
  }
}

}  // namespace

CaseThreadAttributes::CaseThreadAttributes(std::size_t stack_size) : stacks_(stack_size) {
  must_prepare(::pthread_attr_init(&system_stack_));
  must_prepare(::pthread_attr_setstacksize(&system_stack_, stack_size));
  must_prepare(::pthread_attr_init(&own_stack_));
}

CaseThreadAttributes::~CaseThreadAttributes() {
  ::pthread_attr_destroy(&system_stack_);
  ::pthread_attr_destroy(&own_stack_);
}

const pthread_attr_t* CaseThreadAttributes::next(CaseStack*& stack) {
  stack = stacks_.take();
  if (stack != nullptr && ::pthread_attr_setstack(&own_stack_, stack->stack, stack->stack_size) != 0) {
    // A refused piece returns to the pool here; the null then selects system_stack_ and makes the
    // caller's later give_back() do nothing.
    stacks_.give_back(stack);
    stack = nullptr;
  }
  return stack != nullptr ? &own_stack_ : &system_stack_;
}

void CaseThreadAttributes::give_back(CaseStack* stack) {
  if (stack != nullptr)
    stacks_.give_back(stack);
}

}  // namespace check_harness
