// A process that does nothing but the one piece of start-up its build switches
// on, so that timing it against the empty probe prices that piece alone.
//
// PROBE_LIBSTDCXX      links the C++ runtime (libstdc++, libgcc_s) but never calls it
// PROBE_IOSTREAM       writes one line through std::cout
// PROBE_THREAD         starts and joins one thread
// PROBE_TINFO_LINKED   links the terminal database library but never calls it
// PROBE_TINFO_LOOKUP   looks up the colour capabilities of TERM (or xterm-256color)
// PROBE_NETTLE_LINKED  links the SHA-256 library but never calls it
#include <cstdlib>

#if defined(PROBE_LIBSTDCXX)
#include <stdexcept>
#endif
#if defined(PROBE_IOSTREAM)
#include <iostream>
#endif
#if defined(PROBE_THREAD)
#include <thread>
#endif
#if defined(PROBE_TINFO_LINKED) || defined(PROBE_TINFO_LOOKUP)
#include <term.h>
#endif
#if defined(PROBE_NETTLE_LINKED)
#include <nettle/sha2.h>
#endif

#if defined(PROBE_TINFO_LOOKUP)
// Kept observable so the lookups are not dropped.
volatile int observed_colours;
const char* volatile observed_setaf;
#endif

int main(int argc, char** argv) {
  (void)argv;
#if defined(PROBE_LIBSTDCXX)
  // A throw needs both the C++ runtime and the unwinder; never taken.
  if (argc > 1000)
    throw std::runtime_error(argv[0]);
#endif
#if defined(PROBE_IOSTREAM)
  std::cout << "probe\n";
#endif
#if defined(PROBE_THREAD)
  std::thread worker([] {});
  worker.join();
#endif
#if defined(PROBE_TINFO_LINKED) || defined(PROBE_NETTLE_LINKED)
  // Referenced, so the library stays a dependency, but never reached.
  if (argc > 1000) {
#if defined(PROBE_TINFO_LINKED)
    return setupterm(nullptr, 1, nullptr);
#else
    sha256_ctx context;
    sha256_init(&context);
#endif
  }
#endif
#if defined(PROBE_TINFO_LOOKUP)
  const char* term = std::getenv("TERM");
  int error = 0;
  if (setupterm(term != nullptr ? term : "xterm-256color", 1, &error) == 0) {
    observed_colours = tigetnum("colors");
    observed_setaf = tigetstr("setaf");
    del_curterm(cur_term);
  }
#endif
  return argc > 1000 ? 1 : 0;
}
