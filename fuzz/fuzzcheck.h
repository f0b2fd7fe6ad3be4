#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Each target is one LLVMFuzzerTestOneInput. libFuzzer calls it directly when the build is made
// with clang; replaydriver.cpp calls it everywhere else.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// What a target asserts about a parser's result. A broken rule aborts, so libFuzzer keeps the
// input as a crash and the replay driver writes it out; release builds check it as well.
#define FUZZ_CHECK(condition) \
    do { \
        if (!(condition)) { \
            std::fprintf(stderr, "%s:%d: rule broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort(); \
        } \
    } while (false)
