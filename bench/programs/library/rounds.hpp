// Side-by-side measurement in alternating rounds: each round runs every
// contender once, in an order that flips from round to round, so drift in
// the machine's load falls on all of them alike; the report keeps every
// round and compares medians.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Sample {
  double wall_seconds = 0;
  double cpu_seconds = 0;
  long minor_faults = 0;
};

struct Contender {
  std::string name;
  std::function<void()> pass;
  std::vector<Sample> samples;
};

// Runs one warm-up pass of each contender, then `rounds` alternating rounds.
void run_rounds(std::vector<Contender>& contenders, int rounds);

// Writes a group of contenders as one JSON object member: "group": {name: {...}}.
std::string rounds_json(const std::string& group, const std::vector<Contender>& contenders,
                        const std::string& extra_fields);

}  // namespace bench
