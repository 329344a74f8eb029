// The floor for running many trivial cases on threads of their own: create and
// join `count` threads with 2 MiB stacks, at most `width` alive at once, doing
// nothing else.
//
// With "queue" as third argument, each thread also reports its end through a
// mutex-guarded queue that the main thread waits on before it joins, as a
// runner that collects completions must: this prices that hand-over alone.
//
// usage: thread-floor COUNT WIDTH [queue]
#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

constexpr std::size_t kStackSize = std::size_t{2} << 20;

struct CompletionQueue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<pthread_t> finished;
};

void* do_nothing(void*) {
  return nullptr;
}

void* report_end(void* argument) {
  auto* queue = static_cast<CompletionQueue*>(argument);
  {
    std::lock_guard lock(queue->mutex);
    queue->finished.push_back(pthread_self());
  }
  queue->ready.notify_one();
  return nullptr;
}

bool parse_positive(const char* text, unsigned long& value) {
  char* end = nullptr;
  value = std::strtoul(text, &end, 10);
  return end != text && *end == '\0' && value > 0;
}

int start(pthread_t& thread, const pthread_attr_t& attributes, CompletionQueue* queue) {
  int error = pthread_create(&thread, &attributes, queue != nullptr ? report_end : do_nothing, queue);
  if (error != 0)
    std::fprintf(stderr, "pthread_create failed: %d\n", error);
  return error;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long count = 0;
  unsigned long width = 0;
  const bool queued = argc == 4 && std::strcmp(argv[3], "queue") == 0;
  if ((argc != 3 && !queued) || !parse_positive(argv[1], count) || !parse_positive(argv[2], width)) {
    std::fputs("usage: thread-floor COUNT WIDTH [queue]\n", stderr);
    return 2;
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackSize);

  if (queued) {
    // Completions arrive in any order; each is joined once it has reported.
    CompletionQueue queue;
    unsigned long started = 0;
    unsigned long running = 0;
    while (started < count || running > 0) {
      while (running < width && started < count) {
        pthread_t thread;
        if (start(thread, attributes, &queue) != 0)
          return 1;
        ++started;
        ++running;
      }
      pthread_t done;
      {
        std::unique_lock lock(queue.mutex);
        queue.ready.wait(lock, [&] { return !queue.finished.empty(); });
        done = queue.finished.front();
        queue.finished.pop_front();
      }
      pthread_join(done, nullptr);
      --running;
    }
  } else {
    std::deque<pthread_t> running;
    for (unsigned long started = 0; started < count; ++started) {
      if (running.size() == width) {
        pthread_join(running.front(), nullptr);
        running.pop_front();
      }
      pthread_t thread;
      if (start(thread, attributes, nullptr) != 0)
        return 1;
      running.push_back(thread);
    }
    for (pthread_t thread : running)
      pthread_join(thread, nullptr);
  }
  pthread_attr_destroy(&attributes);
  return 0;
}
