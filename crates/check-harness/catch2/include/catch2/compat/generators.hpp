// GENERATE and the generators: a case runs once per value of each
// generator, and the sections after a generator run for each of its values.
// The generator is made again on every run of its case and walked up to the
// value that run takes, so a generator must give the same values each time
// it is made (random ones are seeded from the run's seed).
#pragma once

#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "catch2/compat/sections.hpp"

namespace Catch {

std::uint32_t getSeed();
inline std::uint32_t rngSeed() {
  return getSeed();
}

namespace Generators {

class GeneratorUntypedBase {
 public:
  GeneratorUntypedBase() = default;
  GeneratorUntypedBase(const GeneratorUntypedBase&) = default;
  GeneratorUntypedBase& operator=(const GeneratorUntypedBase&) = default;
  virtual ~GeneratorUntypedBase() = default;
  virtual bool next() = 0;
};

template <class T>
class IGenerator : public GeneratorUntypedBase {
 public:
  using type = T;
  virtual const T& get() const = 0;
};

template <class T>
class GeneratorWrapper final {
 public:
  using type = T;
  explicit GeneratorWrapper(IGenerator<T>* generator) : generator_(generator) {}
  explicit GeneratorWrapper(std::unique_ptr<IGenerator<T>> generator) : generator_(std::move(generator)) {}
  const T& get() const { return generator_->get(); }
  bool next() { return generator_->next(); }

 private:
  std::unique_ptr<IGenerator<T>> generator_;
};

template <class T>
class SingleValueGenerator final : public IGenerator<T> {
 public:
  explicit SingleValueGenerator(T value) : value_(std::move(value)) {}
  const T& get() const override { return value_; }
  bool next() override { return false; }

 private:
  T value_;
};

template <class T>
class FixedValuesGenerator final : public IGenerator<T> {
 public:
  explicit FixedValuesGenerator(std::vector<T> values) : values_(std::move(values)) {}
  const T& get() const override { return values_[index_]; }
  bool next() override { return ++index_ < values_.size(); }

 private:
  std::vector<T> values_;
  std::size_t index_ = 0;
};

template <class T>
GeneratorWrapper<T> value(T&& single) {
  return GeneratorWrapper<T>(new SingleValueGenerator<T>(std::forward<T>(single)));
}
template <class T>
GeneratorWrapper<T> values(std::initializer_list<T> list) {
  return GeneratorWrapper<T>(new FixedValuesGenerator<T>(list));
}

// Several generators one after another: GENERATE(1, range(5, 8), 10).
template <class T>
class Generators final : public IGenerator<T> {
 public:
  template <class... Parts>
  explicit Generators(Parts&&... parts) {
    (add(std::forward<Parts>(parts)), ...);
  }
  const T& get() const override { return parts_[current_].get(); }
  bool next() override {
    if (parts_[current_].next())
      return true;
    return ++current_ < parts_.size();
  }

 private:
  void add(GeneratorWrapper<T>&& generator) { parts_.push_back(std::move(generator)); }
  template <class U>
  void add(U&& single) {
    parts_.push_back(GeneratorWrapper<T>(new SingleValueGenerator<T>(T(std::forward<U>(single)))));
  }
  std::vector<GeneratorWrapper<T>> parts_;
  std::size_t current_ = 0;
};

template <class T>
struct as {};

template <class T, class... Rest>
GeneratorWrapper<T> makeGenerators(GeneratorWrapper<T>&& first, Rest&&... rest) {
  return GeneratorWrapper<T>(new Generators<T>(std::move(first), std::forward<Rest>(rest)...));
}
template <class T, class... Rest>
GeneratorWrapper<T> makeGenerators(as<T>, Rest&&... rest) {
  return GeneratorWrapper<T>(new Generators<T>(std::forward<Rest>(rest)...));
}
template <class T, class... Rest>
GeneratorWrapper<std::decay_t<T>> makeGenerators(T&& first, Rest&&... rest) {
  using Value = std::decay_t<T>;
  return GeneratorWrapper<Value>(
      new Generators<Value>(Value(std::forward<T>(first)), std::forward<Rest>(rest)...));
}

template <class... Ts>
GeneratorWrapper<std::tuple<Ts...>> table(std::initializer_list<std::tuple<Ts...>> tuples) {
  return values<std::tuple<Ts...>>(tuples);
}

namespace Detail {

// When another section or value of this level has this run, the
// generator's values run in later runs: makes its first value known, and
// opens a level under which no section runs. True then.
bool blocked(const char* file, int line);
// Enters the value at `index` of the generator at file:line when this run is
// that value's; true then, and the value's level stays open until its scope ends.
bool enter_value(const char* file, int line, std::size_t index);
// Makes the value at `index` known, so that the case runs again for it.
void announce_value(const char* file, int line, std::size_t index);

}  // namespace Detail

// The value this run of the case takes from a generator made by `make`.
template <class Make>
auto generate(const char* file, int line, Make make) -> typename decltype(make())::type {
  using Value = typename decltype(make())::type;
  auto generator = make();
  if (!Detail::blocked(file, line)) {
    for (std::size_t index = 0;; ++index) {
      if (Detail::enter_value(file, line, index)) {
        Value value = generator.get();
        if (generator.next())
          Detail::announce_value(file, line, index + 1);
        return value;
      }
      if (!generator.next())
        break;
    }
    generator = make();
  }
  // Another section or value of this level has this run, or every value has
  // run: the first value, for the scope's code outside sections.
  return generator.get();
}

}  // namespace Generators
}  // namespace Catch

#define GENERATE(...)                                    \
  ::Catch::Generators::generate(__FILE__, __LINE__, [] { \
    using namespace ::Catch::Generators;                 \
    return makeGenerators(__VA_ARGS__);                  \
  })
#define GENERATE_COPY(...)                                \
  ::Catch::Generators::generate(__FILE__, __LINE__, [=] { \
    using namespace ::Catch::Generators;                  \
    return makeGenerators(__VA_ARGS__);                   \
  })
#define GENERATE_REF(...)                                 \
  ::Catch::Generators::generate(__FILE__, __LINE__, [&] { \
    using namespace ::Catch::Generators;                  \
    return makeGenerators(__VA_ARGS__);                   \
  })
