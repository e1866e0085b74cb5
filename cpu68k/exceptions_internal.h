#pragma once
#include <cstdint>

// Takes the highest qualifying pending interrupt level: stacks the frame, sets the mask,
// charges 44 cycles and returns the handler's address.
uint32_t CpuAcknowledgeInterrupt();
