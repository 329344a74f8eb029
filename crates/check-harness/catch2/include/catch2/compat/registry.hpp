// Test cases: TEST_CASE with a free-text name and "[tag]" tags,
// TEST_CASE_METHOD, SCENARIO, and the template forms. Each registers itself
// during static initialisation, in the order the program declares them.
#pragma once

#include <cstddef>
#include <string>
#include <tuple>

#include "catch2/compat/assertions.hpp"

namespace Catch {

// The name and the tags a TEST_CASE writes.
struct NameAndTags {
  // The defaults let the macros brace whatever they were given: nothing, a name, or a name and
  // tags.
  constexpr NameAndTags(const char* name_ = "", const char* tags_ = "") noexcept : name(name_), tags(tags_) {}
  // Keeps a pointer into name_, not a copy, so the string must outlive this object. A temporary
  // written in a TEST_CASE lives until the registration expression ends, by which time the name
  // has been copied.
  NameAndTags(const std::string& name_, const char* tags_ = "") : name(name_.c_str()), tags(tags_) {}
  const char* name;
  const char* tags;
};

// Carries types for TEMPLATE_LIST_TEST_CASE and holds no data. Another variadic type template,
// such as std::tuple, serves equally well.
template <class... Types>
struct TypeList {};

namespace Detail {

// Adds a case; `name` and `tags` are copied.
void register_test_case(void (*body)(), const std::string& name, const std::string& tags,
                        const char* class_name, const SourceLineInfo& where);

// Holds no fields; it exists so that constructing a namespace-scope constant makes the
// registration call before main.
struct AutoReg {
  AutoReg(void (*body)(), const SourceLineInfo& where, const char* class_name,
          const NameAndTags& name_and_tags);
};

// Class is deduced from the member pointer. It must be default-constructible, and the method must
// be a non-const one that takes nothing and returns void.
template <class Class>
void run_member(void (Class::*method)()) {
  Class object;
  (object.*method)();
}

template <class Fixture>
void run_method() {
  // A new fixture for each call, so members changed by one run are not seen by the next, and the
  // fixture's constructor and destructor wrap the body.
  Fixture fixture;
  fixture.test();
}

// "int, std::map<int, int>" split at the commas outside brackets.
std::string template_type_name(const char* written_types, std::size_t index);

// Types and Index expand side by side, so they must be equally long, and the comma fold registers
// from left to right. A case "sizes" written with int, float becomes "sizes - int" and "sizes -
// float"; with written_types null the names are "sizes - 0" and "sizes - 1".
template <template <class> class Case, class... Types, std::size_t... Index>
void register_typed(const SourceLineInfo& where, const NameAndTags& name_and_tags, const char* written_types,
                    const char* class_name, std::index_sequence<Index...>) {
  (register_test_case(
       &Case<Types>::run,
       std::string(name_and_tags.name) + " - " +
           (written_types != nullptr ? template_type_name(written_types, Index) : std::to_string(Index)),
       name_and_tags.tags, class_name, where),
   ...);
}

// Registers one case per type when constructed. The fixture form uses it too, and there as well
// the class name passed on is empty.
template <template <class> class Case, class... Types>
struct TemplateReg {
  TemplateReg(const SourceLineInfo& where, const char* written_types, const NameAndTags& name_and_tags) {
    register_typed<Case, Types...>(where, name_and_tags, written_types, "",
                                   std::index_sequence_for<Types...>{});
  }
};

// Declared without a body, so a second argument that is not a list of types fails to compile.
template <template <class> class Case, class List>
struct TemplateListReg;
// Unpacks the types from whichever template holds them.
template <template <class> class Case, template <class...> class List, class... Types>
struct TemplateListReg<Case, List<Types...>> {
  TemplateListReg(const SourceLineInfo& where, const NameAndTags& name_and_tags) {
    // Null because the macro sees only the list's name and not the types in it, so the cases are
    // numbered.
    register_typed<Case, Types...>(where, name_and_tags, nullptr, "", std::index_sequence_for<Types...>{});
  }
};

}  // namespace Detail
}  // namespace Catch

// A type written in parentheses, for a type with commas in a template case's
// list: (std::map<int, int>) is std::map<int, int>, int stays int.
#define INTERNAL_VC_DEPAREN_(type) INTERNAL_VC_DEPAREN_ESCAPE_(INTERNAL_VC_DEPAREN_MARK_ type)
// Followed by parentheses, this strips them and leaves its own name in front; followed by a plain
// type it is not called, and its name stays. So (std::map<int, int>) and int both end up as the
// marker followed by the bare type.
#define INTERNAL_VC_DEPAREN_MARK_(...) INTERNAL_VC_DEPAREN_MARK_ __VA_ARGS__
// The extra step lets the marker expand before ESCAPE2 pastes; operands of ## are not expanded
// first.
#define INTERNAL_VC_DEPAREN_ESCAPE_(...) INTERNAL_VC_DEPAREN_ESCAPE2_(__VA_ARGS__)
// Pastes DONE_ onto the marker, the first token, which gives the name of the empty macro below and
// so vanishes. Being variadic keeps the commas inside the type.
#define INTERNAL_VC_DEPAREN_ESCAPE2_(...) INTERNAL_VC_DEPAREN_DONE_##__VA_ARGS__
#define INTERNAL_VC_DEPAREN_DONE_INTERNAL_VC_DEPAREN_MARK_

// The types of a template case, each without its parentheses; up to 16.
#define INTERNAL_VC_TYPES_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, n, \
                                 ...)                                                                      \
  n
// The types push the descending numbers to the right, so the seventeenth argument is their count:
// with two types it is 2, and INTERNAL_VC_TYPES_2 is called. A parenthesised type counts as one.
// The final 0 leaves something for the counter's "..." when there is one type. With seventeen
// types, the last would land in the count's place and no such macro exists.
#define INTERNAL_VC_TYPES_(...)                                                                              \
  INTERNAL_VC_JOIN_(INTERNAL_VC_TYPES_, INTERNAL_VC_TYPES_COUNT_(__VA_ARGS__, 16, 15, 14, 13, 12, 11, 10, 9, \
                                                                 8, 7, 6, 5, 4, 3, 2, 1, 0))                 \
  (__VA_ARGS__)
// Ends the chain without a trailing comma.
#define INTERNAL_VC_TYPES_1(t) INTERNAL_VC_DEPAREN_(t)
// Handles the first type and passes the rest down one number. Each length needs a macro of its
// own, as a macro cannot expand itself.
#define INTERNAL_VC_TYPES_2(t, ...) INTERNAL_VC_DEPAREN_(t), INTERNAL_VC_TYPES_1(__VA_ARGS__)
#define INTERNAL_VC_TYPES_3(t, ...) INTERNAL_VC_DEPAREN_(t), INTERNAL_VC_TYPES_2(__VA_ARGS__)
#define INTERNAL_VC_TYPES_4(t, ...) INTERNAL_VC_DEPAREN_(t), INTERNAL_VC_TYPES_3(__VA_ARGS__)
#define INTERNAL_VC_TYPES_5(t, ...) INTERNAL_VC_DEPAREN_(t), INTERNAL_VC_TYPES_4(__VA_ARGS__)
#define INTERNAL_VC_TYPES_6(t, ...) INTERNAL_VC_DEPAREN_(t), INTERNAL_VC_TYPES_5(__VA_ARGS__)
#define INTERNAL_VC_TYPES_7(t, ...) INTERNAL_VC_DEPAREN_(t), INTERNAL_VC_TYPES_6(__VA_ARGS__)
#define INTERNAL_VC_TYPES_8(t, ...) INTERNAL_VC_DEPAREN_(t), INTERNAL_VC_TYPES_7(__VA_ARGS__)
#define INTERNAL_VC_TYPES_9(t, ...) INTERNAL_VC_DEPAREN_(t), INTERNAL_VC_TYPES_8(__VA_ARGS__)
#define INTERNAL_VC_TYPES_10(t, ...) INTERNAL_VC_DEPAREN_(t), INTERNAL_VC_TYPES_9(__VA_ARGS__)
#define INTERNAL_VC_TYPES_11(t, ...) INTERNAL_VC_DEPAREN_(t), INTERNAL_VC_TYPES_10(__VA_ARGS__)
#define INTERNAL_VC_TYPES_12(t, ...) INTERNAL_VC_DEPAREN_(t), INTERNAL_VC_TYPES_11(__VA_ARGS__)
#define INTERNAL_VC_TYPES_13(t, ...) INTERNAL_VC_DEPAREN_(t), INTERNAL_VC_TYPES_12(__VA_ARGS__)
#define INTERNAL_VC_TYPES_14(t, ...) INTERNAL_VC_DEPAREN_(t), INTERNAL_VC_TYPES_13(__VA_ARGS__)
#define INTERNAL_VC_TYPES_15(t, ...) INTERNAL_VC_DEPAREN_(t), INTERNAL_VC_TYPES_14(__VA_ARGS__)
// The longest list. To allow more, add a macro here and extend both the counter's parameters and
// the numbers passed to it.
#define INTERNAL_VC_TYPES_16(t, ...) INTERNAL_VC_DEPAREN_(t), INTERNAL_VC_TYPES_15(__VA_ARGS__)

// Where the macro that expands this is written.
#define INTERNAL_VC_HERE_ ::Catch::SourceLineInfo(__FILE__, static_cast<std::size_t>(__LINE__))

// Registers `body` as a case during static initialisation, under `variable`.
#define INTERNAL_VC_AUTO_REG_(variable, body, class_name, ...)                 \
  namespace {                                                                  \
  const ::Catch::Detail::AutoReg variable{body, INTERNAL_VC_HERE_, class_name, \
                                          ::Catch::NameAndTags{__VA_ARGS__}};  \
  }

// The function is declared first so that its address can be registered, and the macro ends in an
// open definition so that the braces after TEST_CASE become its body.
#define INTERNAL_VC_TEST_CASE2_(function, ...)                                                \
  static void function();                                                                     \
  INTERNAL_VC_AUTO_REG_(INTERNAL_VC_JOIN_(function, _registered), &function, "", __VA_ARGS__) \
  static void function()
// The unique name is made once and passed on, because the declaration, the registration and the
// definition must agree on it.
#define TEST_CASE(...) INTERNAL_VC_TEST_CASE2_(INTERNAL_VC_UNIQUE_(vc_test_case_), __VA_ARGS__)

// The body becomes a member of a struct derived from the fixture, so it can use the fixture's
// public and protected members directly. The fixture needs an accessible default constructor, and
// its name as text is registered as the class name.
#define INTERNAL_VC_METHOD2_(Method, Fixture, ...)                                                    \
  namespace {                                                                                         \
  struct Method : Fixture {                                                                           \
    void test();                                                                                      \
  };                                                                                                  \
  }                                                                                                   \
  INTERNAL_VC_AUTO_REG_(INTERNAL_VC_JOIN_(Method, _registered), &::Catch::Detail::run_method<Method>, \
                        #Fixture, __VA_ARGS__)                                                        \
  void Method::test()
// Fixture is a single macro argument: a type with a comma in it, such as Pair<int, int>, needs an
// alias.
#define TEST_CASE_METHOD(Fixture, ...) \
  INTERNAL_VC_METHOD2_(INTERNAL_VC_UNIQUE_(vc_test_method_), Fixture, __VA_ARGS__)

// Takes a member pointer such as &Widget::check. The lambda captures nothing, so it converts to
// the plain function pointer that registration expects.
#define METHOD_AS_TEST_CASE(method, ...)                                                           \
  INTERNAL_VC_AUTO_REG_(                                                                           \
      INTERNAL_VC_UNIQUE_(vc_method_registered_), [] { ::Catch::Detail::run_member(method); }, "", \
      __VA_ARGS__)
// A statement that registers when control reaches it, not during static initialisation. The
// do-while makes it a single statement, for instance under an if without braces.
#define REGISTER_TEST_CASE(function, ...)                                                         \
  do {                                                                                            \
    ::Catch::Detail::AutoReg(function, INTERNAL_VC_HERE_, "", ::Catch::NameAndTags{__VA_ARGS__}); \
  } while (false)

// Joins adjacent string literals, so the name must itself be a literal: SCENARIO("a", "[b]") is
// named "Scenario: a".
#define SCENARIO(...) TEST_CASE("Scenario: " __VA_ARGS__)
#define SCENARIO_METHOD(Fixture, ...) TEST_CASE_METHOD(Fixture, "Scenario: " __VA_ARGS__)

// Each case is the static run() of a struct template, which gives one plain function per type,
// with TestType naming the type in the body. The types are used twice: without parentheses as
// template arguments, and as text for the case names.
#define INTERNAL_VC_TEMPLATE2_(Case, name, tags, ...)                                                       \
  namespace {                                                                                               \
  template <class TestType>                                                                                 \
  struct Case {                                                                                             \
    static void run();                                                                                      \
  };                                                                                                        \
  const ::Catch::Detail::TemplateReg<Case, INTERNAL_VC_TYPES_(__VA_ARGS__)> INTERNAL_VC_JOIN_(Case,         \
                                                                                              _registered){ \
      INTERNAL_VC_HERE_, #__VA_ARGS__, ::Catch::NameAndTags{name, tags}};                                   \
  }                                                                                                         \
  template <class TestType>                                                                                 \
  void Case<TestType>::run()
// The tags are not optional here: pass "" for none, or the first type is taken as the tags.
#define TEMPLATE_TEST_CASE(name, tags, ...) \
  INTERNAL_VC_TEMPLATE2_(INTERNAL_VC_UNIQUE_(vc_template_case_), name, tags, __VA_ARGS__)

// The list comes last and is variadic, so one with commas, such as std::tuple<int, float>, can be
// written in place.
#define INTERNAL_VC_TEMPLATE_LIST2_(Case, name, tags, ...)                                        \
  namespace {                                                                                     \
  template <class TestType>                                                                       \
  struct Case {                                                                                   \
    static void run();                                                                            \
  };                                                                                              \
  const ::Catch::Detail::TemplateListReg<Case, __VA_ARGS__> INTERNAL_VC_JOIN_(Case, _registered){ \
      INTERNAL_VC_HERE_, ::Catch::NameAndTags{name, tags}};                                       \
  }                                                                                               \
  template <class TestType>                                                                       \
  void Case<TestType>::run()
// Cases are named by position, so inserting a type at the front of the list renames those after
// it.
#define TEMPLATE_LIST_TEST_CASE(name, tags, ...) \
  INTERNAL_VC_TEMPLATE_LIST2_(INTERNAL_VC_UNIQUE_(vc_template_list_case_), name, tags, __VA_ARGS__)

// run() is static so that its address can be registered; it builds a new Case and calls test() on
// it. The base depends on TestType, so the body must reach inherited members through this->.
#define INTERNAL_VC_TEMPLATE_METHOD2_(Case, Fixture, name, tags, ...)                                       \
  namespace {                                                                                               \
  template <class TestType>                                                                                 \
  struct Case : Fixture<TestType> {                                                                         \
    void test();                                                                                            \
    static void run() { ::Catch::Detail::run_method<Case>(); }                                              \
  };                                                                                                        \
  const ::Catch::Detail::TemplateReg<Case, INTERNAL_VC_TYPES_(__VA_ARGS__)> INTERNAL_VC_JOIN_(Case,         \
                                                                                              _registered){ \
      INTERNAL_VC_HERE_, #__VA_ARGS__, ::Catch::NameAndTags{name, tags}};                                   \
  }                                                                                                         \
  template <class TestType>                                                                                 \
  void Case<TestType>::test()
// Fixture is the name of a template that takes the type, not a finished type.
#define TEMPLATE_TEST_CASE_METHOD(Fixture, name, tags, ...) \
  INTERNAL_VC_TEMPLATE_METHOD2_(INTERNAL_VC_UNIQUE_(vc_template_method_), Fixture, name, tags, __VA_ARGS__)
