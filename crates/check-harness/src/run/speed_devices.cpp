/*
 * Turns the device names listed in an environment variable into a bit mask, read once, that
 * device_on tests. It is compiled only when the device switches are built in.
 */
#include "run/speed_devices.hpp"

#if defined(VORN_CHECK_DEVICE_SWITCHES)

#include <cstddef>
#include <cstdlib>
#include <string_view>

namespace check_harness {

namespace {

// The order must follow SpeedDevice, because a name's index here is the bit device_on tests:
// "doorbell" is index 2 and sets the value 4.
constexpr std::string_view kNames[] = {
    "claim-index",           "completion-batches",  "doorbell",
    "report-tick",           "thread-name-check",   "kept-capture-buffer",
    "signal-set-up-restore", "signal-set-up-watch", "report-batches",
    "lazy-workers",
};

unsigned read_switched_off() {
  const char* list = std::getenv("VORN_CHECK_DEVICES_OFF");
  unsigned off = 0;
  std::string_view rest = list != nullptr ? list : "";
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    for (unsigned index = 0; index < std::size(kNames); ++index) {
      // A name that matches no entry sets no bit and is passed over silently.
      if (name == kNames[index])
        off |= 1u << index;
    }
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return off;
}

}  // namespace

bool device_on(SpeedDevice device) {
  static const unsigned switched_off = read_switched_off();
  return (switched_off & (1u << static_cast<unsigned>(device))) == 0;
}

}  // namespace check_harness

#endif
