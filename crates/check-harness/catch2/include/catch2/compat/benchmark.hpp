// BENCHMARK inside a case: the body runs once in a run of checks, as a
// smoke test of the code it measures, and the case passes or fails by its
// checks. Measuring is the harness's benchmark cases' part (--bench).
#pragma once

#include <string>
#include <utility>

namespace Catch {
namespace Benchmark {

class Chronometer {
 public:
  template <class Fun>
  void measure(Fun&& fun) {
    invoke(fun, 0);
  }
  int runs() const { return 1; }

 private:
  template <class Fun>
  static auto invoke(Fun& fun, int) -> decltype(fun(0), void()) {
    fun(0);
  }
  template <class Fun>
  static void invoke(Fun& fun, long) {
    fun();
  }
};

class Benchmark {
 public:
  explicit Benchmark(std::string name) : name_(std::move(name)) {}
  explicit operator bool() const { return true; }
  const std::string& name() const { return name_; }
  template <class Fun>
  Benchmark& operator=(Fun body) {
    run(body, 0);
    return *this;
  }

 private:
  template <class Fun>
  static auto run(Fun& body, int) -> decltype(body(std::declval<Chronometer&>()), void()) {
    Chronometer meter;
    body(meter);
  }
  template <class Fun>
  static void run(Fun& body, long) {
    static_cast<void>(body());
  }
  std::string name_;
};

template <class T>
void keep_memory(T&&) {}

}  // namespace Benchmark
}  // namespace Catch

#define INTERNAL_VC_BENCHMARK_(name, ...)              \
  if (::Catch::Benchmark::Benchmark name{__VA_ARGS__}) \
  name = [&]
#define BENCHMARK(...) INTERNAL_VC_BENCHMARK_(INTERNAL_VC_UNIQUE_(vc_benchmark_), __VA_ARGS__)
#define BENCHMARK_ADVANCED(...) INTERNAL_VC_BENCHMARK_(INTERNAL_VC_UNIQUE_(vc_benchmark_), __VA_ARGS__)
