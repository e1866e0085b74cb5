// The coverage of the release core in the fuzz targets that link it: a g++ build of the core made
// with TIV_CPU_FUZZ_COVERAGE calls __sanitizer_cov_trace_pc in every basic block, renamed to
// TivReleaseCoreTracePc when the fuzz build takes the core in (fuzz/CMakeLists.txt); each call
// counts its place in a table that libFuzzer reads besides its own counters. A release core
// built without those calls runs just the same, uncounted.
#include <cstdint>

namespace {

constexpr uintptr_t Places = 1 << 16;

// libFuzzer's extra counters: the section it looks for.
__attribute__((section("__libfuzzer_extra_counters"), used)) uint8_t Counters[Places];

} // namespace

// Called from the core's handlers, whose stack is only 8-byte aligned (see cpu68k/core.h).
extern "C" __attribute__((force_align_arg_pointer, no_sanitize("address", "undefined", "coverage"))) void
TivReleaseCoreTracePc() {
    const auto place = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    ++Counters[(place ^ (place >> 16)) & (Places - 1)];
}
