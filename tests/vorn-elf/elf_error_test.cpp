// The library's error value: kinds, payloads, debug texts and moves.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "vorn_elf/vorn_elf.hpp"

namespace {

// Every allocation of this executable is counted, so a test can show that a
// call made none.
std::atomic<std::size_t> allocations{0};

}  // namespace

// Replacing the global operator also counts allocations made inside std::string, std::vector and
// other library code, because the default allocator ends up here. The count is relaxed since it is
// only a tally and orders no other memory.
[[gnu::noinline]] void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would read as exhaustion here, so a zero size asks for one
  // byte instead.
  if (void* block = std::malloc(size == 0 ? 1 : size))
    return block;
  throw std::bad_alloc();
}

// Blocks come from malloc above, so both forms of delete must hand them to free. Replacing only
// some of the operators could mix two heaps.
[[gnu::noinline]] void operator delete(void* block) noexcept {
  std::free(block);
}

[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace {

using vorn_elf::ElfError;
using Kind = ElfError::Kind;

// The error is move-only, and its moves may not throw. Adding a copy operation or a throwing move
// stops the build here.
static_assert(!std::is_copy_constructible_v<ElfError> && !std::is_copy_assignable_v<ElfError>);
static_assert(std::is_nothrow_move_constructible_v<ElfError> && std::is_nothrow_move_assignable_v<ElfError>);
// The numbers of the kinds are fixed, so reordering the enumerators or inserting one before Link
// breaks the build.
static_assert(static_cast<int>(Kind::Io) == 0 && static_cast<int>(Kind::Object) == 1 &&
              static_cast<int>(Kind::Json) == 2 && static_cast<int>(Kind::Tool) == 3 &&
              static_cast<int>(Kind::Link) == 4);

// The case holds a function that makes the error, not the error itself: GoogleTest copies its
// parameters, and an ElfError cannot be copied.
struct DebugCase {
  const char* label;
  ElfError (*make)();
  std::string expected;
};

class DebugText : public ::testing::TestWithParam<DebugCase> {};

TEST_P(DebugText, IsTheKindAndThePayloadOnOneLine) {
  EXPECT_EQ(GetParam().make().debug(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DebugText,
    ::testing::Values(
        DebugCase{"link", [] { return ElfError::link("relocation outside section"); },
                  R"(Link("relocation outside section"))"},
        DebugCase{"tool", [] { return ElfError::tool("assembler exited with status 1"); },
                  R"(Tool("assembler exited with status 1"))"},
        DebugCase{"escapes", [] { return ElfError::tool("say \"hi\" \\ now\n\tthen\r\x1b[0m\x7f"); },
                  R"(Tool("say \"hi\" \\ now\n\tthen\r\u{1b}[0m\u{7f}"))"},
        DebugCase{"nul", [] { return ElfError::link(std::string("a\0b", 3)); }, R"(Link("a\u{0}b"))"},
        DebugCase{"utf8", [] { return ElfError::link("caf\xC3\xA9"); }, "Link(\"caf\xC3\xA9\")"},
        DebugCase{"io", [] { return ElfError(std::error_code(ENOENT, std::system_category())); },
                  R"(Io(2, "No such file or directory"))"},
        DebugCase{"object", [] { return ElfError::object("bad \"magic\""); }, R"(Object("bad \"magic\""))"},
        DebugCase{"json",
                  [] {
                    return ElfError::json({"expected value", 3, 17});
                  },
                  R"(Json("expected value", line 3, column 17))"}),
    [](const ::testing::TestParamInfo<DebugCase>& info) { return std::string(info.param.label); });

// Each accessor is also asked on errors of the other kinds, where it must give a neutral answer:
// code 0, a null pointer or an empty text.
TEST(ElfError, EachKindExposesOnlyItsOwnPayload) {
  static const char description[] = "truncated header";
  ElfError io(std::error_code(EACCES, std::system_category()));
  ElfError object = ElfError::object(description);
  ElfError json = ElfError::json({"trailing comma", 2, 5});
  ElfError tool = ElfError::tool("linker missing");
  ElfError link = ElfError::link("alignment overflow");

  EXPECT_EQ(io.kind(), Kind::Io);
  EXPECT_EQ(object.kind(), Kind::Object);
  EXPECT_EQ(json.kind(), Kind::Json);
  EXPECT_EQ(tool.kind(), Kind::Tool);
  EXPECT_EQ(link.kind(), Kind::Link);

  EXPECT_EQ(object.object_description(), description);  // the same static text, not a copy
  // ASSERT leaves the test on null, so the reads through the pointer below are never reached with
  // one.
  ASSERT_NE(json.json_error(), nullptr);
  EXPECT_EQ(json.json_error()->message, "trailing comma");
  EXPECT_EQ(json.json_error()->line, 2u);
  EXPECT_EQ(json.json_error()->column, 5u);
  EXPECT_EQ(tool.message(), "linker missing");
  EXPECT_EQ(link.message(), "alignment overflow");

  for (const ElfError* other : {&object, &json, &tool, &link}) {
    EXPECT_EQ(other->io_error().value(), 0);
  }
  for (const ElfError* other : {&io, &json, &tool, &link})
    EXPECT_EQ(other->object_description(), nullptr);
  for (const ElfError* other : {&io, &object, &tool, &link})
    EXPECT_EQ(other->json_error(), nullptr);
  // Tool and Link are left out of this loop because both carry their text in message().
  for (const ElfError* other : {&io, &object, &json})
    EXPECT_TRUE(other->message().empty());
}

vorn_elf::Result<int> failing_open() {
  // The conversion is implicit: a file operation's error code is returned as is.
  return std::unexpected<ElfError>(std::error_code(ENOTDIR, std::system_category()));
}

TEST(ElfError, IoConversionKeepsCodeAndDescription) {
  const std::error_code code(ENOTDIR, std::system_category());
  auto result = failing_open();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), Kind::Io);
  EXPECT_EQ(result.error().io_error(), code);
  EXPECT_EQ(result.error().io_error().message(), std::strerror(ENOTDIR));
  // ENOTDIR is 20 on Linux, which is where the literal number in the expected text comes from.
  EXPECT_EQ(result.error().debug(), "Io(20, \"" + code.message() + "\")");

  // A code of another category is carried with that category.
  ElfError generic = std::make_error_code(std::errc::no_such_file_or_directory);
  // Equality of error codes compares category as well as value, so the same number under the
  // system category would not pass.
  EXPECT_EQ(generic.io_error(), std::make_error_code(std::errc::no_such_file_or_directory));
}

TEST(ElfError, MovesCarryThePayloadItself) {
  ElfError json = ElfError::json({"unexpected end", 9, 1});
  // The payload's address is kept so that equal addresses after each move prove that ownership was
  // handed on.
  const vorn_elf::JsonError* owned = json.json_error();

  ElfError moved(std::move(json));
  EXPECT_EQ(moved.kind(), Kind::Json);
  EXPECT_EQ(moved.json_error(), owned);  // moved, not copied

  // One target is assigned over and over, going from Link to Json, Link, Object and Io. Each step
  // must drop the old payload and take the new kind with it.
  ElfError assigned = ElfError::link("placeholder");
  assigned = std::move(moved);
  EXPECT_EQ(assigned.kind(), Kind::Json);
  EXPECT_EQ(assigned.json_error(), owned);
  EXPECT_EQ(assigned.debug(), R"(Json("unexpected end", line 9, column 1))");

  ElfError link = ElfError::link("relocation outside section");
  assigned = std::move(link);
  EXPECT_EQ(assigned.kind(), Kind::Link);
  EXPECT_EQ(assigned.message(), "relocation outside section");

  static const char description[] = "short read";
  ElfError object(ElfError::object(description));
  assigned = std::move(object);
  EXPECT_EQ(assigned.object_description(), description);
  ElfError io(std::error_code(EISDIR, std::system_category()));
  ElfError moved_io(std::move(io));
  assigned = std::move(moved_io);
  EXPECT_EQ(assigned.io_error(), std::error_code(EISDIR, std::system_category()));
  // Nothing of the Link text held two assignments earlier may show through the Io error.
  EXPECT_TRUE(assigned.message().empty());
}

// The library's own relocation errors keep their numbers and write their
// text when it is read: the same text as an owned message would hold.
TEST(ElfError, RelocationErrorsReadLikeOwnedMessages) {
  struct Case {
    ElfError error;
    std::string text;
  };
  // The array is not const because the loop moves each error out. The values cover both ends of
  // the ranges: hexadecimal is lower case without padding, so 0 gives 0x0 and UINT64_MAX gives
  // sixteen f digits.
  Case cases[] = {
      {ElfError::outside_section(), "relocation outside section"},
      {ElfError::unrepresentable(14, 0x7fff4), "unrepresentable relocation type 14 value 0x7fff4"},
      {ElfError::unrepresentable(7, 0), "unrepresentable relocation type 7 value 0x0"},
      {ElfError::unrepresentable(4294967295u, UINT64_MAX),
       "unrepresentable relocation type 4294967295 value 0xffffffffffffffff"},
      {ElfError::unknown_relocation(12), "unknown Ostrel relocation 12"},
      {ElfError::unknown_relocation(4294967295u), "unknown Ostrel relocation 4294967295"},
  };
  for (Case& c : cases) {
    EXPECT_EQ(c.error.kind(), Kind::Link);
    // debug() is read before message(), so the text is first needed here and the later read must
    // agree with it.
    EXPECT_EQ(c.error.debug(), "Link(\"" + c.text + "\")");
    EXPECT_EQ(c.error.message(), c.text);
    // Moved after its text was written, and before.
    ElfError written(std::move(c.error));
    EXPECT_EQ(written.message(), c.text);
  }
  // This error is moved by assignment before anyone has read its text, into a target that held an
  // owned message.
  ElfError unread = ElfError::unrepresentable(2, 0x10000);
  ElfError target = ElfError::link("placeholder");
  target = std::move(unread);
  EXPECT_EQ(target.message(), "unrepresentable relocation type 2 value 0x10000");
}

// Several threads reading one error's text at once all see the whole text
// (the sanitizer builds check that the first read races with none).
TEST(ElfError, TextReadFromManyThreadsAtOnce) {
  const ElfError error = ElfError::unrepresentable(9, 0x4b000);
  // The readers spin on this flag until all four threads have been created, so that their first
  // reads are likely to overlap.
  std::atomic<bool> go{false};
  std::atomic<int> right{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!go.load())
        std::this_thread::yield();
      // Threads only count successes; the expectation itself runs on the main thread once every
      // reader has been joined.
      if (error.message() == "unrepresentable relocation type 9 value 0x4b000")
        right.fetch_add(1);
    });
  }
  go.store(true);
  for (std::thread& reader : readers)
    reader.join();
  EXPECT_EQ(right.load(), 4);
}

// A rejected relocation, of each kind, allocates nothing until its text is
// asked for: not when it is made, read through its accessors, moved or
// dropped.
TEST(ElfError, RejectedRelocationsAllocateNothingUntilTheirTextIsRead) {
  std::uint8_t image[4] = {};
  struct Call {
    std::uint32_t relocation;
    std::uint64_t value;
    std::size_t offset;
  };
  for (const Call call : {Call{7, 0x100000, 0}, Call{4, 1, 2}, Call{12, 0, 0}, Call{1, 0x100, 0}}) {
    // Taken before the call, so the comparison covers making, moving and querying the error. The
    // counter sees the whole executable, so the passing checks in between must not allocate
    // either.
    const std::size_t before = allocations.load();
    std::size_t length = 0;
    {
      // The offset 2 of the second call leaves two bytes of the four-byte image. All four calls
      // must be rejected, whatever their reason.
      auto result = vorn_elf::apply_relocation(image, call.offset, call.relocation, call.value, 0);
      ASSERT_FALSE(result.has_value());
      const ElfError moved(std::move(result.error()));
      EXPECT_EQ(moved.relocation_type(), call.relocation);
      EXPECT_EQ(moved.offset(), call.offset);
      EXPECT_EQ(allocations.load(), before) << "type " << call.relocation;
      // The text is read only after the counts were compared, since writing it may allocate.
      length = moved.message().size();
    }
    EXPECT_GT(length, 0u);
  }
}

}  // namespace
