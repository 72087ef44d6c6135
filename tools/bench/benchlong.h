#pragma once

// Cases that take minutes run only when PELVARO_BENCH_LONG is set (to anything
// but 0), so that a plain run of a program ends within a few minutes. They keep
// the names they would have as BENCHMARK(...) cases: register them with
//   PELVARO_LONG_BENCHMARKS { benchmark::RegisterBenchmark("BM_Name", BM_Name)->Args(...); };
// (a static initialiser, as BENCHMARK itself is).

#include <QtGlobal>
#include <benchmark/benchmark.h>

namespace pelvaro::bench {

inline bool LongRun()
{
    return qEnvironmentVariableIntValue("PELVARO_BENCH_LONG") != 0;
}

// Calls register_ at start-up when the long cases are asked for.
struct LongBenchmarks
{
    template <typename F>
    LongBenchmarks(F register_) // NOLINT(google-explicit-constructor): the macro below assigns the lambda
    {
        if (LongRun())
            register_();
    }
};

} // namespace pelvaro::bench

#define PELVARO_BENCH_CONCAT2(a, b) a##b
#define PELVARO_BENCH_CONCAT(a, b) PELVARO_BENCH_CONCAT2(a, b)
#define PELVARO_LONG_BENCHMARKS \
    static const ::pelvaro::bench::LongBenchmarks PELVARO_BENCH_CONCAT(g_longBenchmarks, __COUNTER__) = []()
