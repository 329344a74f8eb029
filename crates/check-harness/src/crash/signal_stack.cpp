#include "crash/signal_stack.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace check_harness {
namespace {

bool has_usable_stack(const stack_t& current) {
  return (current.ss_flags & SS_DISABLE) == 0 && current.ss_size >= kMinimumSignalStack;
}

}  // namespace

AlternateSignalStack::AlternateSignalStack() {
  if (::sigaltstack(nullptr, &previous_) != 0 || has_usable_stack(previous_))
    return;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t size = page + kOwnSignalStack;
  void* mapping =
      ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED)
    return;
  // The lowest page stays inaccessible, so a handler that outgrows the stack
  // faults instead of writing over whatever lies below it.
  if (::mprotect(mapping, page, PROT_NONE) != 0) {
    ::munmap(mapping, size);
    return;
  }
  stack_t own{};
  own.ss_sp = static_cast<char*>(mapping) + page;
  own.ss_size = kOwnSignalStack;
  if (::sigaltstack(&own, nullptr) != 0) {
    ::munmap(mapping, size);
    return;
  }
  mapping_ = mapping;
  mapping_size_ = size;
  installed_ = true;
}

AlternateSignalStack::AlternateSignalStack(void* memory, std::size_t size) {
  // Set first and asked after, in the same call: a stack already in place is
  // the rare case (a sanitizer runtime's), and gets its place back.
  stack_t own{};
  own.ss_sp = memory;
  own.ss_size = size;
  if (::sigaltstack(&own, &previous_) != 0)
    return;
  if (has_usable_stack(previous_)) {
    ::sigaltstack(&previous_, nullptr);
    return;
  }
  installed_ = true;
}

AlternateSignalStack::~AlternateSignalStack() {
  if (!installed_)
    return;
  // Restoring rather than disabling: a runtime that set its own stack before
  // ours (and unmaps "the current one" when the thread ends) gets its own back.
  ::sigaltstack(&previous_, nullptr);
  if (mapping_ != nullptr)
    ::munmap(mapping_, mapping_size_);
}

}  // namespace check_harness
