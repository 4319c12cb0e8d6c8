// Placeholder question until the first real benchmark: throwing a runtime exception against a std one.
#include "SysUtils.h"

#include <benchmark/benchmark.h>
#include <stdexcept>

static void BM_StdException(benchmark::State &state) {
  for (auto _ : state) {
    try { throw std::runtime_error("x"); } catch (const std::exception &e) { benchmark::DoNotOptimize(e.what()); }
  }
}
static void BM_RtlException(benchmark::State &state) {
  for (auto _ : state) {
    try { throw Exception(QStringLiteral("x")); } catch (const Exception &e) { benchmark::DoNotOptimize(e.what()); }
  }
}
BENCHMARK(BM_StdException);
BENCHMARK(BM_RtlException);
BENCHMARK_MAIN();
