// A suite written for the framework's version 2 single header, with a main of
// its own (CATCH_CONFIG_RUNNER) that applies the command line and runs.
#define CATCH_CONFIG_RUNNER
#include <catch.hpp>

#include <cstdlib>

TEST_CASE("the single header holds every form", "[v2]") {
  const int value = GENERATE(1, 2);
  REQUIRE_THAT(std::to_string(value), Catch::Matchers::Equals(value == 1 ? "1" : "2"));
  REQUIRE(value == Approx(value));
}

int main(int argc, char* argv[]) {
  Catch::Session session;
  const int status = session.applyCommandLine(argc, argv);
  if (status != 0)
    return status;
  return session.run();
}
