/*
 * Hands out thread stacks, each in one mapping with its guard pages and signal stack. A piece
 * given back goes on free_, and take() reuses the latest of these before mapping another. made_
 * owns the records through unique_ptr, so the pointers in free_ and with callers stay good as it
 * grows.
 */
#include "threads/case_stacks.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <new>

#include "crash/signal_stack.hpp"

namespace check_harness {

CaseStackPool::CaseStackPool(std::size_t stack_size) : stack_size_(stack_size) {}

CaseStackPool::~CaseStackPool() {
  for (CaseStack* piece : free_)
    ::munmap(piece->mapping, piece->mapping_size);
}

CaseStack* CaseStackPool::take() {
  if (!free_.empty()) {
    CaseStack* piece = free_.back();
    free_.pop_back();
    return piece;
  }
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t signal_size = kOwnSignalStack;
  // With 4096-byte pages and a 1 MiB stack, 1056768 bytes plus the signal stack. signal_size must
  // be a multiple of the page, or mprotect refuses the unaligned stack start.
  const std::size_t size = page + signal_size + page + stack_size_;
  // Reserved inaccessible, then opened where the stacks lie, so that the two
  // guard pages never held anything.
  void* mapping = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED)
    return nullptr;
  auto* base = static_cast<char*>(mapping);
  char* signal_stack = base + page;
  char* guard = signal_stack + signal_size;
  char* stack = guard + page;
  if (::mprotect(signal_stack, signal_size, PROT_READ | PROT_WRITE) != 0 ||
      ::mprotect(stack, stack_size_, PROT_READ | PROT_WRITE) != 0) {
    ::munmap(mapping, size);
    return nullptr;
  }
  try {
    // Room for its return is made now, so that giving back cannot fail.
    free_.reserve(made_.size() + 1);
    made_.push_back(std::make_unique<CaseStack>(
        CaseStack{stack, stack_size_, signal_stack, signal_size, reinterpret_cast<std::uintptr_t>(guard),
                  reinterpret_cast<std::uintptr_t>(stack), mapping, size}));
  } catch (const std::bad_alloc&) {
    ::munmap(mapping, size);
    return nullptr;
  }
  return made_.back().get();
}

void CaseStackPool::give_back(CaseStack* piece) {
  // Each piece may come back once per take(); a second time would hand one stack to two threads.
  free_.push_back(piece);
}

}  // namespace check_harness
