// Cases where this core deliberately differs from a real 68000, and what the test-vector
// runner does about each.
#pragma once

#include "vector_file.h"

enum DeviationAction : uint32_t {
    DeviationSkip = 1,         // the case is not run
    DeviationIgnoreCycles = 2, // everything but the cycle count is compared
    DeviationIgnoreFlags = 4,  // the condition codes in FlagMask are not compared
};

struct Deviation {
    const char* Instruction; // file name up to ".json.bin", e.g. "DIVU" or "MOVE.w"; "*" for every file
    bool (*Applies)(const VectorTest&);
    uint32_t Action;
    uint8_t FlagMask;
    const char* Reason;
};

// The deviations that apply to a case, in table order.
std::vector<const Deviation*> DeviationsFor(const std::string& instruction, const VectorTest& test);
