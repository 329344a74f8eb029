/*
 * Tests a pool that hands out mapped pieces of memory, each with a stack for a case and a smaller
 * region for signal handling, kept apart by inaccessible pages. The addresses in a piece are
 * checked against each other and against the permissions the kernel lists in /proc/self/maps,
 * which ties the tests to Linux. The other tests follow pieces through take and give_back, and
 * past the end of the pool itself.
 */
#include "threads/case_stacks.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using check_harness::CaseStack;
using check_harness::CaseStackPool;

// 256 * 1024 = 262144 bytes.
constexpr std::size_t kStackSize = std::size_t{256} << 10;

// The permissions /proc/self/maps shows for the mapping holding `address`.
std::string permissions_at(std::uintptr_t address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
    char dash = 0;
    std::string permissions;
    // A line starts like "7f00-7f10 rw-p": hex stays in force for both addresses, and the dash is
    // read as a character between them.
    fields >> std::hex >> low >> dash >> high >> permissions;
    // The upper address is the first one past the mapping, so it does not belong to it.
    if (address >= low && address < high)
      return permissions;
  }
  return "unmapped";
}

TEST(CaseStackPool, EachPieceHoldsItsStacksAboveInaccessiblePages) {
  CaseStackPool pool(kStackSize);
  CaseStack* piece = pool.take();
  ASSERT_NE(piece, nullptr);
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto stack = reinterpret_cast<std::uintptr_t>(piece->stack);
  const auto signal_stack = reinterpret_cast<std::uintptr_t>(piece->signal_stack);

  EXPECT_EQ(piece->stack_size, kStackSize);
  EXPECT_EQ(piece->guard_high, stack);
  EXPECT_EQ(piece->guard_low, stack - page);
  // From low to high the order is inaccessible page, signal stack, guard page, stack; a stack
  // growing down therefore runs into the guard before it reaches the signal stack.
  EXPECT_EQ(signal_stack + piece->signal_stack_size, piece->guard_low);
  // No read, write or execute permission on a private mapping.
  EXPECT_EQ(permissions_at(piece->guard_low), "---p");
  EXPECT_EQ(permissions_at(signal_stack - 1), "---p");
  EXPECT_EQ(permissions_at(stack).substr(0, 2), "rw");
  EXPECT_EQ(permissions_at(signal_stack).substr(0, 2), "rw");
  // Both ends of both stacks can be written.
  std::memset(piece->stack, 1, piece->stack_size);
  std::memset(piece->signal_stack, 1, piece->signal_stack_size);
  pool.give_back(piece);
}

TEST(CaseStackPool, PiecesGivenBackAreTakenAgainBeforeNewOnesAreMade) {
  CaseStackPool pool(kStackSize);
  CaseStack* first = pool.take();
  CaseStack* second = pool.take();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  pool.give_back(first);
  EXPECT_EQ(pool.take(), first);
  pool.give_back(first);
  pool.give_back(second);
}

// A piece still out when the pool goes belongs to a thread that may be
// running on it: it must stay mapped.
TEST(CaseStackPool, APieceStillOutStaysMappedWhenThePoolGoes) {
  CaseStack kept;
  {
    CaseStackPool pool(kStackSize);
    const CaseStack* piece = pool.take();
    ASSERT_NE(piece, nullptr);
    // The record is copied so that nothing is read through the piece pointer after the pool has
    // gone.
    kept = *piece;
  }
  EXPECT_EQ(permissions_at(reinterpret_cast<std::uintptr_t>(kept.stack)).substr(0, 2), "rw");
  ::munmap(kept.mapping, kept.mapping_size);
}

}  // namespace
