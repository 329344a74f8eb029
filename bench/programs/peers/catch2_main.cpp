// Catch2's own main, compiled once for every Catch2 peer.
#define CATCH_CONFIG_MAIN
#include <catch2/catch.hpp>
