// The generators beyond plain values: range, from_range, random, and the
// adapters take, filter, map, repeat and chunk.
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "catch2/compat/generators.hpp"

namespace Catch {
namespace Generators {

// Produces test values one at a time, either from its own data (steps, a copied sequence, random
// draws) or by pulling from another generator and limiting, filtering, transforming, replaying or
// grouping what it gives. A generator holds its first value as soon as it is constructed; get()
// reads the current value and next() advances, returning false at the end. Adapters take over the
// source moved into them and drive it through that same pair of calls. The free functions allocate
// a generator and pass its ownership to a GeneratorWrapper.
template <class T>
class RangeGenerator final : public IGenerator<T> {
 public:
  RangeGenerator(T start, T end, T step) : current_(start), end_(end), step_(step), positive_(step > T()) {
    if (step == T())
      throw std::logic_error("range step must be non-zero");
  }
  // The direction follows the bounds: range(5, 8) gives 5, 6, 7 and range(3, 0) gives 3, 2, 1.
  RangeGenerator(T start, T end) : RangeGenerator(start, end, start < end ? T(1) : T(-1)) {}
  const T& get() const override { return current_; }
  bool next() override {
    current_ += step_;
    // The end is exclusive and need not be hit exactly: 0 to 10 by 4 gives 0, 4, 8 and stops when
    // current_ reaches 12.
    return positive_ ? current_ < end_ : current_ > end_;
  }

 private:
  T current_;
  T end_;
  T step_;
  bool positive_;
};

template <class T>
GeneratorWrapper<T> range(const T& start, const T& end, const T& step) {
  return GeneratorWrapper<T>(new RangeGenerator<T>(start, end, step));
}
template <class T>
GeneratorWrapper<T> range(const T& start, const T& end) {
  return GeneratorWrapper<T>(new RangeGenerator<T>(start, end));
}

template <class T>
class IteratorGenerator final : public IGenerator<T> {
 public:
  // The values are copied, so the caller's container may change or die once construction is done.
  template <class Iterator>
  IteratorGenerator(Iterator first, Iterator last) : values_(first, last) {
    // get() reads values_[0] before any call to next(), so an empty sequence has no valid first
    // state.
    if (values_.empty())
      throw std::logic_error("from_range needs a non-empty range");
  }
  const T& get() const override { return values_[index_]; }
  bool next() override { return ++index_ < values_.size(); }

 private:
  std::vector<T> values_;
  std::size_t index_ = 0;
};

template <class Iterator, class T = typename std::iterator_traits<Iterator>::value_type>
GeneratorWrapper<T> from_range(Iterator first, Iterator last) {
  return GeneratorWrapper<T>(new IteratorGenerator<T>(first, last));
}
// The value type comes from dereferencing begin() of the const container, so built-in arrays work
// as well.
template <class Container, class T = std::decay_t<decltype(*std::begin(std::declval<const Container&>()))>>
GeneratorWrapper<T> from_range(const Container& container) {
  return GeneratorWrapper<T>(new IteratorGenerator<T>(std::begin(container), std::end(container)));
}

namespace Detail {
// A seed for the next random generator of this run of the case: the run's
// seed, and how many random generators this run has made before.
std::uint32_t next_random_seed();
}  // namespace Detail

template <class T>
class RandomGenerator final : public IGenerator<T> {
 public:
  // Draws once here because get() must have a value before the first next(). The engine and
  // distribution are already initialised by then.
  RandomGenerator(T low, T high) : engine_(Detail::next_random_seed()), distribution_(low, high) { next(); }
  const T& get() const override { return current_; }
  bool next() override {
    current_ = static_cast<T>(distribution_(engine_));
    // This generator has no end of its own, so something such as take must bound it when every
    // value is to be visited.
    return true;
  }

 private:
  using Distribution = std::conditional_t<
      std::is_floating_point_v<T>, std::uniform_real_distribution<T>,
      std::uniform_int_distribution<std::conditional_t<(sizeof(T) < sizeof(short)), int, T>>>;
  std::mt19937 engine_;
  // Integer types narrower than short are drawn as int, since the standard distribution does not
  // support character-sized types; next() casts the draw back to T. Integer draws include both
  // bounds, and low must not exceed high.
  Distribution distribution_;
  T current_{};
};

// Mixed bounds meet in their common type, so random(0, 1.5) draws doubles.
template <class T, class U>
GeneratorWrapper<std::common_type_t<T, U>> random(T low, U high) {
  using Value = std::common_type_t<T, U>;
  return GeneratorWrapper<Value>(
      new RandomGenerator<Value>(static_cast<Value>(low), static_cast<Value>(high)));
}

template <class T>
class TakeGenerator final : public IGenerator<T> {
 public:
  TakeGenerator(std::size_t count, GeneratorWrapper<T>&& source) : source_(std::move(source)), count_(count) {
    if (count == 0)
      throw std::logic_error("take needs a count above zero");
  }
  const T& get() const override { return source_.get(); }
  // The count is tested first, so the source is not advanced beyond the last value taken. With a
  // count of 3, taken_ goes 1, 2, then 3 ends it; a shorter source ends it sooner.
  bool next() override { return ++taken_ < count_ && source_.next(); }

 private:
  GeneratorWrapper<T> source_;
  std::size_t count_;
  std::size_t taken_ = 0;
};
template <class T>
GeneratorWrapper<T> take(std::size_t count, GeneratorWrapper<T>&& source) {
  return GeneratorWrapper<T>(new TakeGenerator<T>(count, std::move(source)));
}

template <class T, class Predicate>
class FilterGenerator final : public IGenerator<T> {
 public:
  template <class P>
  FilterGenerator(P&& predicate, GeneratorWrapper<T>&& source)
      : source_(std::move(source)), predicate_(std::forward<P>(predicate)) {
    // Skips rejected values up front so that get() starts on an accepted one. The source must
    // reach a match or an end for this loop to finish.
    while (!predicate_(source_.get())) {
      if (!source_.next())
        throw std::logic_error("filter left no value of the generator");
    }
  }
  const T& get() const override { return source_.get(); }
  bool next() override {
    while (source_.next()) {
      if (predicate_(source_.get()))
        return true;
    }
    return false;
  }

 private:
  GeneratorWrapper<T> source_;
  Predicate predicate_;
};
template <class T, class Predicate>
GeneratorWrapper<T> filter(Predicate&& predicate, GeneratorWrapper<T>&& source) {
  return GeneratorWrapper<T>(
      new FilterGenerator<T, std::decay_t<Predicate>>(std::forward<Predicate>(predicate), std::move(source)));
}

template <class T, class U, class Function>
class MapGenerator final : public IGenerator<T> {
 public:
  template <class F>
  MapGenerator(F&& function, GeneratorWrapper<U>&& source)
      : source_(std::move(source)),
        function_(std::forward<F>(function)),
        current_(function_(source_.get())) {}
  const T& get() const override { return current_; }
  bool next() override {
    if (!source_.next())
      return false;
    // The result is stored, so the function runs once per source value and get() can return a
    // reference however often it is called.
    current_ = function_(source_.get());
    return true;
  }

 private:
  // Declaration order matters: current_ is initialised by calling function_ on source_.get(), so
  // both must be constructed before it.
  GeneratorWrapper<U> source_;
  Function function_;
  T current_;
};
template <class Function, class U, class T = std::decay_t<std::invoke_result_t<Function&, const U&>>>
GeneratorWrapper<T> map(Function&& function, GeneratorWrapper<U>&& source) {
  return GeneratorWrapper<T>(
      new MapGenerator<T, U, std::decay_t<Function>>(std::forward<Function>(function), std::move(source)));
}
// T cannot be deduced here, so this overload serves calls that name the result type, as in
// map<double>(function, source).
template <class T, class U, class Function>
GeneratorWrapper<T> map(Function&& function, GeneratorWrapper<U>&& source) {
  return GeneratorWrapper<T>(
      new MapGenerator<T, U, std::decay_t<Function>>(std::forward<Function>(function), std::move(source)));
}

template <class T>
class RepeatGenerator final : public IGenerator<T> {
 public:
  RepeatGenerator(std::size_t repeats, GeneratorWrapper<T>&& source)
      : source_(std::move(source)), repeats_(repeats) {
    if (repeats == 0)
      throw std::logic_error("repeat needs a count above zero");
    // The source's first value is recorded here because next() only records the values it advances
    // to.
    seen_.push_back(source_.get());
  }
  // Round 0 passes the source through; later rounds replay the recorded copies, as a source cannot
  // be rewound.
  const T& get() const override { return round_ == 0 ? source_.get() : seen_[index_]; }
  bool next() override {
    if (round_ == 0) {
      if (source_.next()) {
        seen_.push_back(source_.get());
        return true;
      }
      round_ = 1;
      index_ = 0;
      // With values 1, 2 and two repeats, the source's end sets round_ to 1 and replay starts at
      // 1; after the second 2, round_ becomes 2 and next() returns false. One repeat ends right
      // here.
      return round_ < repeats_;
    }
    if (++index_ < seen_.size())
      return true;
    index_ = 0;
    return ++round_ < repeats_;
  }

 private:
  GeneratorWrapper<T> source_;
  std::vector<T> seen_;
  std::size_t repeats_;
  std::size_t round_ = 0;
  std::size_t index_ = 0;
};
template <class T>
GeneratorWrapper<T> repeat(std::size_t repeats, GeneratorWrapper<T>&& source) {
  return GeneratorWrapper<T>(new RepeatGenerator<T>(repeats, std::move(source)));
}

template <class T>
class ChunkGenerator final : public IGenerator<std::vector<T>> {
 public:
  ChunkGenerator(std::size_t size, GeneratorWrapper<T>&& source) : source_(std::move(source)), size_(size) {
    fill(true);
  }
  const std::vector<T>& get() const override { return chunk_; }
  bool next() override { return fill(false); }

 private:
  // The next `size_` values; false when the source runs out first.
  bool fill(bool first) {
    chunk_.clear();
    // A size of zero gives a single empty chunk: construction leaves chunk_ empty and the first
    // next() returns false.
    if (size_ == 0)
      return first;
    // The source already holds its first value, so only later chunks advance before reading.
    // Chunks of 2 over 1 to 5 give {1, 2} and {3, 4}; the next fill finds only 5 and returns
    // false.
    if (!first && !source_.next())
      return false;
    chunk_.push_back(source_.get());
    while (chunk_.size() < size_) {
      if (!source_.next())
        return false;
      chunk_.push_back(source_.get());
    }
    return true;
  }
  GeneratorWrapper<T> source_;
  std::vector<T> chunk_;
  std::size_t size_;
};
template <class T>
GeneratorWrapper<std::vector<T>> chunk(std::size_t size, GeneratorWrapper<T>&& source) {
  return GeneratorWrapper<std::vector<T>>(new ChunkGenerator<T>(size, std::move(source)));
}

}  // namespace Generators
}  // namespace Catch
