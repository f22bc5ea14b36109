#pragma once
// The clock the benchmarks and their children share: CLOCK_MONOTONIC, in ns, so times taken in
// different processes compare.

#include <ctime>

namespace kalv::bench {

inline long long monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

} // namespace kalv::bench
