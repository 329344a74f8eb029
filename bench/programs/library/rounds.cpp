/*
 * Times each contender's pass with two clocks and the process's fault counter, and formats the
 * collected samples as JSON text. The measuring function appends one sample per contender per
 * round to the contender itself, so the sample at a given index belongs to the same round for
 * contenders that start out with equally many. The formatter reads those vectors afterwards and
 * computes no statistics.
 */
#include "rounds.hpp"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

namespace bench {
namespace {

double seconds_of(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long minor_faults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

Sample measure(const std::function<void()>& pass) {
  const long faults = minor_faults();
  const double cpu = seconds_of(CLOCK_PROCESS_CPUTIME_ID);
  const double wall = seconds_of(CLOCK_MONOTONIC);
  pass();
  // Braced initialisers are evaluated left to right, so the probes close in the reverse of the
  // order they opened: wall, CPU, faults. The wall interval is therefore innermost and does not
  // include the cost of the other two probes.
  return {seconds_of(CLOCK_MONOTONIC) - wall, seconds_of(CLOCK_PROCESS_CPUTIME_ID) - cpu,
          minor_faults() - faults};
}

}  // namespace

void run_rounds(std::vector<Contender>& contenders, int rounds) {
  for (Contender& contender : contenders)
    contender.pass();
  // With contenders A, B, C, round 0 runs A B C and round 1 runs C B A. An even number of rounds
  // gives both orders equal weight.
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      for (Contender& contender : contenders)
        contender.samples.push_back(measure(contender.pass));
    } else {
      for (auto it = contenders.rbegin(); it != contenders.rend(); ++it)
        it->samples.push_back(measure(it->pass));
    }
  }
}

// The result has no enclosing braces, and names go in unescaped, so they must need no JSON
// escaping. A non-empty extra_fields must be complete members without a trailing comma, since the
// separator is added before the first contender.
std::string rounds_json(const std::string& group, const std::vector<Contender>& contenders,
                        const std::string& extra_fields) {
  std::string out = "\"" + group + "\": {" + extra_fields;
  char number[64];
  bool first = extra_fields.empty();
  for (const Contender& contender : contenders) {
    out += first ? "" : ", ";
    first = false;
    out += "\"" + contender.name + "\": {\"wall\": [";
    for (std::size_t i = 0; i < contender.samples.size(); ++i) {
      std::snprintf(number, sizeof number, "%s%.9f", i ? ", " : "", contender.samples[i].wall_seconds);
      out += number;
    }
    out += "], \"cpu\": [";
    for (std::size_t i = 0; i < contender.samples.size(); ++i) {
      std::snprintf(number, sizeof number, "%s%.9f", i ? ", " : "", contender.samples[i].cpu_seconds);
      out += number;
    }
    out += "], \"minor_faults\": [";
    for (std::size_t i = 0; i < contender.samples.size(); ++i) {
      std::snprintf(number, sizeof number, "%s%ld", i ? ", " : "", contender.samples[i].minor_faults);
      out += number;
    }
    out += "]}";
  }
  return out + "}";
}

}  // namespace bench
