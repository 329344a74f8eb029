// The attributes a case thread or a reused worker starts with: a piece of the
// stack pool when one can be had, otherwise a stack of the system's of the
// same size. Shared by the launcher of case threads and the worker pool, so
// that both start their threads the same way.
#pragma once

#include <pthread.h>

#include <cstddef>

#include "threads/case_stacks.hpp"

namespace check_harness {

// Used by one thread, the one that starts and joins the threads.
class CaseThreadAttributes {
 public:
  // Ends the process when the attributes cannot be prepared.
  explicit CaseThreadAttributes(std::size_t stack_size);
  ~CaseThreadAttributes();
  CaseThreadAttributes(const CaseThreadAttributes&) = delete;
  CaseThreadAttributes& operator=(const CaseThreadAttributes&) = delete;

  // The attributes for the next thread. `stack` is set to the piece of the
  // pool they name, or to null when the thread gets a stack of the system's;
  // the attributes hold until the next call.
  const pthread_attr_t* next(CaseStack*& stack);

  // A piece back to the pool (null: nothing), once its thread is joined, or
  // when its thread could not be started.
  void give_back(CaseStack* stack);

 private:
  pthread_attr_t system_stack_;  // a stack of the system's, of the case size
  pthread_attr_t own_stack_;     // set to a piece of stacks_ at each start
  CaseStackPool stacks_;
};

}  // namespace check_harness
