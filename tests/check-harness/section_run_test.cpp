// Which runs of a body enter which sections, where bodies fail or change from
// run to run: each innermost section once, and never a run without end.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "check_harness/section.hpp"
#include "checks/section_run.hpp"

namespace {

using Log = std::vector<std::string>;

struct Body {
  const char* name;
  // Logs what runs; `run` counts the runs from 0.
  std::function<void(Log& log, int run)> body;
  Log expected;
};

void PrintTo(const Body& body, std::ostream* out) {
  *out << body.name;
}

// Runs the body as a case does: again while its sections ask for it. A cap
// turns a run without end into a failure instead of a hang.
Log run_body(const Body& body) {
  Log log;
  check_harness::SectionRun sections;
  for (int run = 0; run < 20; ++run) {
    sections.begin_pass();
    bool failed = false;
    log.push_back("run");
    try {
      body.body(log, run);
    } catch (const std::runtime_error&) {
      failed = true;
    }
    if (!sections.end_pass(failed))
      return log;
  }
  log.push_back("no end");
  return log;
}

class SectionRuns : public testing::TestWithParam<Body> {};

TEST_P(SectionRuns, EachInnermostSectionRunsOnceAndTheRunsEnd) {
  EXPECT_EQ(run_body(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Bodies, SectionRuns,
                         testing::Values(
                             // The run after a failing last section finds nothing more and ends it.
                             Body{"failure in the last section",
                                  [](Log& log, int) {
                                    VORN_SECTION("a") {
                                      log.push_back("a");
                                    }
                                    VORN_SECTION("b") {
                                      log.push_back("b");
                                      throw std::runtime_error("b");
                                    }
                                  },
                                  {"run", "a", "run", "b", "run"}},
                             // A failure in the first section hides the second until the next run.
                             Body{"failure before an unseen sibling",
                                  [](Log& log, int) {
                                    VORN_SECTION("outer") {
                                      VORN_SECTION("a") {
                                        log.push_back("a");
                                        throw std::runtime_error("a");
                                      }
                                      VORN_SECTION("b") {
                                        log.push_back("b");
                                      }
                                    }
                                  },
                                  {"run", "a", "run", "b"}},
                             // Code of a section after its inner ones fails in each of their runs;
                             // one more run looks for sections after the failing one.
                             Body{"failure after the inner sections",
                                  [](Log& log, int) {
                                    VORN_SECTION("outer") {
                                      VORN_SECTION("a") {
                                        log.push_back("a");
                                      }
                                      VORN_SECTION("b") {
                                        log.push_back("b");
                                      }
                                      throw std::runtime_error("outer");
                                    }
                                  },
                                  {"run", "a", "run", "b", "run"}},
                             Body{"a section gone from later runs",
                                  [](Log& log, int run) {
                                    VORN_SECTION("kept") {
                                      VORN_SECTION("first") {
                                        log.push_back("first");
                                      }
                                      if (run == 0) {
                                        VORN_SECTION("only in the first run") {
                                          log.push_back("never");
                                        }
                                      }
                                    }
                                  },
                                  {"run", "first", "run"}},
                             Body{"one name twice at one place",
                                  [](Log& log, int) {
                                    for (int pass = 0; pass < 2; ++pass) {
                                      VORN_SECTION("same") {
                                        log.push_back("same");
                                      }
                                    }
                                  },
                                  {"run", "same"}},
                             Body{"one name at two places",
                                  [](Log& log, int) {
                                    VORN_SECTION("twin") {
                                      log.push_back("first twin");
                                    }
                                    VORN_SECTION("twin") {
                                      log.push_back("second twin");
                                    }
                                  },
                                  {"run", "first twin", "run", "second twin"}}));

TEST(SectionRunPath, NamesTheSectionsOfTheRunSoFar) {
  check_harness::SectionRun sections;
  sections.begin_pass();
  std::string inside;
  VORN_SECTION("outer") {
    VORN_SECTION(std::string("in") + "ner") {
      inside = sections.path_text();
    }
  }
  EXPECT_EQ(inside, "outer / inner");
  // Left, the sections still name the run, for a failure after them.
  EXPECT_EQ(sections.path_text(), "outer / inner");
}

TEST(SectionRunPath, WithoutARunASectionIsAnOrdinaryBlock) {
  int entered = 0;
  VORN_SECTION("a") {
    ++entered;
  }
  VORN_SECTION("b") {
    ++entered;
  }
  EXPECT_EQ(entered, 2);
}

}  // namespace
