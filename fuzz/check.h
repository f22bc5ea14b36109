#pragma once
// A broken property is a finding: report it and abort, so libFuzzer keeps the input and the
// replay test fails, in every build type.

#include <cstdio>
#include <cstdlib>

#define KALV_FUZZ_CHECK(condition)                                                                           \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition);            \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
