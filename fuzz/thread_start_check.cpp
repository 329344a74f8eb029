// Not a fuzz target: a harness run built like the fuzz targets, with the
// sanitizer runtime linked statically. There the runtime's pthread_create
// interceptor is a weak definition that the harness's own pthread_create
// replaces, so the harness must start threads through the interceptor itself.
// A thread started past it is unknown to AddressSanitizer: memory it allocates
// is booked to the main thread (id 0), and joining it aborts the process.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "check_harness/check_harness.hpp"
#include "sanitizer_thread_id.hpp"

namespace {

using test_support::allocating_thread_id;

void* known_pthread(void*) {
  VORN_CHECK_NE(allocating_thread_id(), 0);
  std::puts("printed by a pthread");
  std::thread([] {
    VORN_CHECK_NE(allocating_thread_id(), 0);
    std::cout << "printed by a std::thread inside it\n";
  }).join();
  return nullptr;
}

check_harness::RunnerResult starts_threads_the_sanitizer_knows() {
  pthread_t thread{};
  VORN_CHECK_EQ(::pthread_create(&thread, nullptr, &known_pthread, nullptr), 0);
  VORN_CHECK_EQ(::pthread_join(thread, nullptr), 0);
  return {};
}

void entry() {
  static check_harness::CheckCase check = [] {
    check_harness::CheckCase made;
    made.name = "tests::starts_threads_the_sanitizer_knows";
    made.source_path = "fuzz/thread_start_check.cpp";
    made.runner = &starts_threads_the_sanitizer_knows;
    return made;
  }();
  const check_harness::CheckCase* registry[] = {&check};
  check_harness::run_check_harness(registry, 1);
}

}  // namespace

int main(int argc, char** argv) {
  return check_harness::start_runtime(argc, argv, &entry);
}
