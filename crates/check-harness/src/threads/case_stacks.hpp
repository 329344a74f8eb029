// Memory for case threads, mapped once and reused from case to case. A thread
// on a stack of the system's allocator costs, besides the stack itself, the
// mapping of its alternate signal stack, the unmapping, and a query of its
// own stack bounds for the crash handler; on memory made here all three are
// known in advance, and a case thread starts with none of those calls.
// Buys 11 % of the CPU time of the realistic suite at one thread and 13 % at
// two (docs/performance.md, the realistic suite; measured against the same
// harness with stacks of the system's, in alternating rounds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace check_harness {

// One piece, low addresses first: an inaccessible page, the alternate signal
// stack, the inaccessible guard page of the stack, the stack.
struct CaseStack {
  void* stack = nullptr;
  std::size_t stack_size = 0;
  void* signal_stack = nullptr;
  std::size_t signal_stack_size = 0;
  std::uintptr_t guard_low = 0;  // the guard page below the stack
  std::uintptr_t guard_high = 0;

  void* mapping = nullptr;
  std::size_t mapping_size = 0;
};

// Used by one thread, the one that launches and joins the case threads.
class CaseStackPool {
 public:
  explicit CaseStackPool(std::size_t stack_size);
  // Unmaps only the pieces given back: one still out belongs to a thread the
  // run abandoned, which may be running on it yet, and stays mapped. Every
  // CaseStack goes, so a thread must work from a copy of its own.
  ~CaseStackPool();
  CaseStackPool(const CaseStackPool&) = delete;
  CaseStackPool& operator=(const CaseStackPool&) = delete;

  // A free piece, or a new one; null when the system has no memory to give.
  CaseStack* take();
  // Only once the thread that ran on it has been joined.
  void give_back(CaseStack* piece);

 private:
  std::size_t stack_size_;
  std::vector<std::unique_ptr<CaseStack>> made_;
  std::vector<CaseStack*> free_;
};

}  // namespace check_harness
