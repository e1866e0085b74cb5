// m68kvec FILE...: runs single-instruction 68000 test vectors on the core and reports, per
// file, what passed and what did not.
//
// Each case starts from its initial state on a flat 16 MB map (every map of both modes), runs
// one instruction and compares registers, SR, PC, every listed memory word and the cycle
// count. The vectors stop before a pending trace exception, which the core takes within the
// same run: the expected state after it is derived from the vector.
#include "cpu68k.h"
#include "flat_maps.h"
#include "vector_deviations.h"
#include "vector_file.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

namespace {

constexpr uint32_t MemorySize = 0x1000000;
std::vector<uint8_t> Memory(MemorySize);

const FlatMaps Flat(Memory.data(), 0, MemorySize - 1);

uint16_t HostWord(uint32_t address) {
    uint16_t w;
    std::memcpy(&w, &Memory[address & (MemorySize - 2)], 2);
    return w;
}
void SetHostWord(uint32_t address, uint16_t w) {
    std::memcpy(&Memory[address & (MemorySize - 2)], &w, 2);
}

std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}

// Whether the instruction itself took an exception: it then read a vector from the table and
// went on at the address read (the final PC is 4 beyond it). An operand read in the table
// alone does not count.
bool TookException(const VectorTest& t) {
    const auto& x = t.Transactions;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i].Kind != 2 || x[i].FunctionCode != 5 || x[i].Address >= 0x400 || (x[i].Address & 3)) continue;
        size_t j = i + 1;
        while (j < x.size() && x[j].Kind == 0) ++j;
        if (j < x.size() && x[j].Kind == 2 && x[j].Address == x[i].Address + 2 &&
            ((x[i].Data << 16) | x[j].Data) + 4 == t.Final.Pc)
            return true;
    }
    return false;
}

struct Expected {
    uint32_t D[8], A[8], OtherSp, Sr, Pc, Cycles;
    std::map<uint32_t, uint16_t> Memory;
    uint32_t TraceSrAddress = MapEnd; // the SR word of the derived trace frame, if any
};

Expected ExpectedState(const VectorTest& t) {
    Expected e{};
    const VectorState& f = t.Final;
    std::copy(std::begin(f.D), std::end(f.D), e.D);
    std::copy(std::begin(f.A), std::end(f.A), e.A);
    const bool s = f.Sr & 0x2000;
    e.A[7] = s ? f.Ssp : f.Usp;
    e.OtherSp = s ? f.Usp : f.Ssp;
    e.Sr = f.Sr;
    e.Pc = f.Pc - 4;
    // A processor stopped by STOP does not refill its prefetch: the vector's PC is the next
    // instruction itself.
    if (t.Initial.Prefetch[0] == 0x4E72 && !TookException(t)) e.Pc = f.Pc;
    e.Cycles = t.Cycles;
    for (const auto& [a, w] : f.Memory) e.Memory[a & 0xFFFFFE] = w;

    if ((t.Initial.Sr & 0x8000) && !TookException(t)) {
        // The trace exception that follows the instruction.
        auto word = [&](uint32_t a) -> uint32_t {
            a &= 0xFFFFFE;
            if (auto it = e.Memory.find(a); it != e.Memory.end()) return it->second;
            for (const auto& [ia, w] : t.Initial.Memory)
                if ((ia & 0xFFFFFE) == a) return w;
            return 0;
        };
        const uint32_t newPc = word(0x24) << 16 | word(0x26);
        if (!s) std::swap(e.A[7], e.OtherSp);
        const uint32_t sp = e.A[7] - 6;
        e.Memory[sp & 0xFFFFFE] = uint16_t(e.Sr);
        e.TraceSrAddress = sp & 0xFFFFFE;
        e.Memory[(sp + 2) & 0xFFFFFE] = uint16_t(e.Pc >> 16);
        e.Memory[(sp + 4) & 0xFFFFFE] = uint16_t(e.Pc);
        e.A[7] = sp;
        e.Sr = (e.Sr | 0x2000) & 0x27FF;
        e.Pc = newPc;
        e.Cycles += 34;
    }
    return e;
}

struct FileResult {
    int passed = 0, failed = 0, cycleOnly = 0;
    std::map<std::string, int> skipped;
    std::vector<std::string> failures;
};

// RESET then runs as on a machine that answers the reset line: 132 cycles and on.
void IgnoreReset() {}

void RunCase(const std::string& instruction, const VectorTest& t, FileResult& result) {
    uint32_t action = 0;
    uint8_t flagMask = 0;
    for (const Deviation* d : DeviationsFor(instruction, t)) {
        if (d->Action & DeviationSkip) {
            ++result.skipped[d->Reason];
            return;
        }
        action |= d->Action;
        flagMask |= d->FlagMask;
    }

    const VectorState& in = t.Initial;
    for (const auto& [a, w] : in.Memory) SetHostWord(a, w);
    CpuContext c{};
    Flat.Install(c);
    c.ResetCallback = IgnoreReset;
    std::copy(std::begin(in.D), std::end(in.D), c.D);
    std::copy(std::begin(in.A), std::end(in.A), c.A);
    const bool s = in.Sr & 0x2000;
    c.A[7] = s ? in.Ssp : in.Usp;
    c.OtherSp = s ? in.Usp : in.Ssp;
    if (!s) c.CurrentMaps = c.UserMaps;
    c.Sr = uint16_t(in.Sr);
    c.Pc = in.Pc - 4;
    CpuSetContext(&c);
    CpuRun(0);
    CpuGetContext(&c);

    const Expected e = ExpectedState(t);
    std::ostringstream diff;
    bool stateDiffers = false;
    auto check = [&](const char* name, uint32_t got, uint32_t want) {
        if (got != want) {
            diff << ' ' << name << '=' << Hex(got) << " want " << Hex(want) << ';';
            stateDiffers = true;
        }
    };
    static const char* const DNames[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"};
    static const char* const ANames[] = {"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7"};
    for (int i = 0; i < 8; ++i) check(DNames[i], c.D[i], e.D[i]);
    for (int i = 0; i < 8; ++i) check(ANames[i], c.A[i], e.A[i]);
    check("other SP", c.OtherSp, e.OtherSp);
    const uint32_t srMask = 0xFFFF & ~uint32_t((action & DeviationIgnoreFlags) ? flagMask : 0);
    check("SR", c.Sr & srMask, e.Sr & srMask);
    check("PC", c.Pc, e.Pc);
    for (const auto& [a, w] : e.Memory) {
        char name[16];
        std::snprintf(name, sizeof name, "(%X)", a);
        // Condition codes that are not compared are not compared in the trace frame either.
        const uint32_t mask = a == e.TraceSrAddress ? srMask : 0xFFFF;
        check(name, HostWord(a) & mask, w & mask);
    }
    const uint32_t cycles = c.CycleTotal;
    const bool cyclesDiffer = !(action & DeviationIgnoreCycles) && cycles != e.Cycles;
    if (cyclesDiffer) diff << " cycles=" << cycles << " want " << e.Cycles << ';';

    if (stateDiffers || cyclesDiffer) {
        ++result.failed;
        if (!stateDiffers) ++result.cycleOnly;
        if (result.failures.size() < 5) result.failures.push_back(t.Name + ":" + diff.str());
    } else {
        ++result.passed;
    }

    // Leave memory as it was for the next case.
    for (const auto& [a, w] : in.Memory) SetHostWord(a, 0);
    for (const auto& [a, w] : e.Memory) SetHostWord(a, 0);
}

std::string InstructionOf(const std::string& path) {
    std::string base = path.substr(path.find_last_of('/') + 1);
    const auto dot = base.find(".json");
    return dot == std::string::npos ? base : base.substr(0, dot);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: m68kvec FILE...\n");
        return 2;
    }
    CpuBuildTable();
    long totalPassed = 0, totalFailed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        const std::string name = path.substr(path.find_last_of('/') + 1);
        std::vector<VectorTest> tests;
        std::string error;
        if (!ReadVectorFile(path, tests, error)) {
            std::printf("%s: unreadable (%s)\n", name.c_str(), error.c_str());
            ++totalFailed;
            continue;
        }
        FileResult r;
        const std::string instruction = InstructionOf(path);
        for (const auto& t : tests) RunCase(instruction, t, r);
        int skipped = 0;
        std::string reasons;
        for (const auto& [reason, n] : r.skipped) {
            skipped += n;
            reasons += (reasons.empty() ? "" : ", ") + reason + ": " + std::to_string(n);
        }
        std::printf("%s: %d passed, %d failed, %d skipped%s, %d cycle-only mismatches\n", name.c_str(),
                    r.passed, r.failed, skipped, reasons.empty() ? "" : (" (" + reasons + ")").c_str(),
                    r.cycleOnly);
        for (const auto& f : r.failures) std::printf("  %s\n", f.c_str());
        totalPassed += r.passed;
        totalFailed += r.failed;
    }
    std::printf("%ld passed, %ld failed\n", totalPassed, totalFailed);
    return totalFailed ? 1 : 0;
}
