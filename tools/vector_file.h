// Reader for files of single-instruction 68000 test vectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VectorState {
    uint32_t D[8];
    uint32_t A[7];
    uint32_t Usp, Ssp, Sr, Pc;
    uint32_t Prefetch[2];
    std::vector<std::pair<uint32_t, uint16_t>> Memory; // even address, word
};

struct VectorTransaction {
    uint8_t Kind; // 0 idle, 1 write, 2 read, 3 read-modify-write, 4/5 address error
    uint32_t Cycles, FunctionCode, Address, Data;
};

struct VectorTest {
    std::string Name;
    VectorState Initial, Final;
    uint32_t Cycles;
    std::vector<VectorTransaction> Transactions;
};

// Reads a whole file; false with a message when it is not a vector file or is cut short.
bool ReadVectorFile(const std::string& path, std::vector<VectorTest>& tests, std::string& error);
