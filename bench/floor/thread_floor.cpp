// The floor for running many trivial cases on threads of their own: create and
// join `count` threads with 2 MiB stacks, at most `width` alive at once, doing
// nothing else.
//
// usage: thread-floor COUNT WIDTH
#include <pthread.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

constexpr std::size_t kStackSize = std::size_t{2} << 20;

void* do_nothing(void*) {
  return nullptr;
}

bool parse_positive(const char* text, unsigned long& value) {
  char* end = nullptr;
  value = std::strtoul(text, &end, 10);
  return end != text && *end == '\0' && value > 0;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long count = 0;
  unsigned long width = 0;
  if (argc != 3 || !parse_positive(argv[1], count) || !parse_positive(argv[2], width)) {
    std::fputs("usage: thread-floor COUNT WIDTH\n", stderr);
    return 2;
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackSize);

  std::deque<pthread_t> running;
  for (unsigned long started = 0; started < count; ++started) {
    if (running.size() == width) {
      pthread_join(running.front(), nullptr);
      running.pop_front();
    }
    pthread_t thread;
    if (int error = pthread_create(&thread, &attributes, do_nothing, nullptr); error != 0) {
      std::fprintf(stderr, "pthread_create failed: %d\n", error);
      return 1;
    }
    running.push_back(thread);
  }
  for (pthread_t thread : running)
    pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return 0;
}
