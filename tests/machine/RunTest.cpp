/*
 * Drives the run entry points against a scripted processor core. Each test installs a run script
 * that the core calls once per slice with that slice's cycle budget. The script charges cycles,
 * edits the active register image and returns a run result. Calls() records every budget handed to
 * the core and each table build, so tests count slices and check budgets from it. The figures work
 * out to 8000 cycles per millisecond: RunMain hands its whole budget over in one call, while
 * RunSecond splits it into 16000-cycle slices until the routine's stack pointer rises above where
 * it started.
 */
#include "UnitFixture.h"

#include <thread>

namespace {

using fakecpu::Active;
using fakecpu::Calls;
using fakecpu::Charge;

class MachineRunTest : public FakeMachineTest {
  protected:
    // A run that charges the given cycles and ends with the given result.
    void ScriptRuns(uint32_t result, uint32_t cycles) {
        // Every later slice charges the same cycles and returns the same result, whatever budget
        // it is given, until another script replaces it.
        fakecpu::SetRunScript([=](int32_t) {
            Charge(cycles);
            return result;
        });
    }
    // There is one recorded budget per call into the core, so this counts slices across the whole
    // test.
    size_t RunCount() const { return Calls().Budgets.size(); }
};

// ResetMachine rebuilds the table once and sets both contexts alike: the stack pointer from
// RamTop, the PC from LoadAddress, Sr 0x2700 and the data registers cleared. Supervisor and user
// maps both use that side's own fetch and write maps, and the current maps equal the supervisor's.
TEST_F(MachineRunTest, ResetMachineLeavesBothContextsAtTheResetVectors) {
    M->RamTop = 0x80000;
    M->LoadAddress = 0x12000;
    M->MainContext.D[3] = 7;
    const int builds = Calls().BuildTableCalls;
    M->ResetMachine();
    EXPECT_EQ(Calls().BuildTableCalls, builds + 1);
    const CpuContext* contexts[] = {&M->MainContext, &M->SecondContext};
    const FetchRegion* fetchMaps[] = {M->MainFetchMap, M->SecondFetchMap};
    const MemoryRegion* writeWordMaps[] = {M->MainWriteWordMap, M->SecondWriteWordMap};
    for (int i = 0; i < 2; ++i) {
        const CpuContext& c = *contexts[i];
        EXPECT_EQ(c.A[7], 0x80000u);
        EXPECT_EQ(c.Pc, 0x12000u);
        EXPECT_EQ(c.Sr, 0x2700);
        EXPECT_EQ(c.D[3], 0u);
        EXPECT_EQ(c.SupervisorMaps.Fetch, fetchMaps[i]);
        EXPECT_EQ(c.SupervisorMaps.WriteWord, writeWordMaps[i]);
        EXPECT_EQ(c.UserMaps.Fetch, fetchMaps[i]);
        EXPECT_EQ(c.UserMaps.ReadByte, c.SupervisorMaps.ReadByte);
        EXPECT_EQ(c.CurrentMaps.ReadWord, c.SupervisorMaps.ReadWord);
    }
}

TEST_F(MachineRunTest, ResetContextResetsOnlyTheChosenContext) {
    // A non-zero selector, tried here as 1 and as 255, resets the second context and keeps its
    // CycleTotal; 0 picks the main one.
    for (uint8_t which : {uint8_t(1), uint8_t(255)}) {
        M->MainContext.D[0] = 5;
        M->SecondContext.D[0] = 5;
        M->SecondContext.CycleTotal = 1234;
        M->ResetContext(which);
        EXPECT_EQ(M->SecondContext.D[0], 0u);
        EXPECT_EQ(M->SecondContext.CycleTotal, 1234u);
        EXPECT_EQ(M->MainContext.D[0], 5u);
    }
    M->ResetContext(0);
    EXPECT_EQ(M->MainContext.D[0], 0u);
}

// Two runs of 16 cycles each. The register image set before a run is what the core sees, and what
// the script leaves there is copied back.
TEST_F(MachineRunTest, RunMainSucceedsWhenTheRoutineReturnsInTime) {
    fakecpu::SetRunScript([this](int32_t) {
        EXPECT_EQ(Active().D[1], 0x1234u); // the context image goes in...
        Active().D[0] = 42;                // ...and comes back out
        Charge(16);
        return CpuRunNormal;
    });
    M->MainContext.D[1] = 0x1234;
    EXPECT_TRUE(M->RunMain(10));
    EXPECT_TRUE(M->RunMain(10));
    EXPECT_EQ(M->MainContext.D[0], 42u);
    // 16 + 16 = 32 cycles go into CycleCounter, while the context's own total stays at 0.
    EXPECT_EQ(M->CycleCounter, 32u);
    EXPECT_EQ(M->MainContext.CycleTotal, 0u); // taken by the machine
    // 10 ms at 8000 cycles per millisecond gives a budget of 80000.
    EXPECT_EQ(Calls().Budgets.back(), 80000);
    ExpectNothingReported();
}

TEST_F(MachineRunTest, RunMainBudgetIsClampedToWhatTheCoreCanCount) {
    ScriptRuns(CpuRunNormal, 4);
    // The budget is milliseconds times 8000, capped at the largest whole-millisecond budget a
    // signed 32-bit count holds. 268435 ms gives 2147480000, which is under 2147483647. 268436 ms
    // would give 2147488000, so it and every larger value get the same cap. 0 ms gives a zero
    // budget.
    const std::pair<uint32_t, int32_t> budgets[] = {
        {0, 0}, {1, 8000}, {268435, 2147480000}, {268436, 2147480000}, {0xFFFFFFFF, 2147480000}};
    for (const auto& [milliseconds, cycles] : budgets) {
        // The zero-budget run fails and latches the error, which would make the next run skip the
        // core.
        Host.EmulationError = 0; // a zero budget fails
        M->RunMain(milliseconds);
        EXPECT_EQ(Calls().Budgets.back(), cycles) << milliseconds;
    }
}

struct FailedRun {
    const char* What;
    uint32_t Milliseconds;
    uint32_t Result;
    uint32_t Cycles;
};

TEST_F(MachineRunTest, RunMainFailuresAreReportedThreeWaysAndLatch) {
    // Spending exactly the budget fails just as overrunning it does: 80000 cycles on a 10 ms run
    // is already too many. The last row returns a raw result value instead of a named one.
    const FailedRun failures[] = {
        {"budget spent", 10, CpuRunNormal, 80000}, {"budget overrun", 10, CpuRunNormal, 80010},
        {"zero budget", 0, CpuRunNormal, 4},       {"start PC not fetchable", 10, CpuRunFetchFailed, 0},
        {"halted", 10, CpuRunHalted, 0},           {"RESET", 10, 0x010234, 40},
    };
    for (const FailedRun& failure : failures) {
        SCOPED_TRACE(failure.What);
        // Both flags are set afresh because each failure latches the error.
        Host.Playing = 1;
        Host.EmulationError = 0;
        ScriptRuns(failure.Result, failure.Cycles);
        EXPECT_FALSE(M->RunMain(failure.Milliseconds));
        ExpectFailureReported();
        // Until the player clears the error, runs succeed without running.
        const size_t runs = RunCount();
        EXPECT_TRUE(M->RunMain(10));
        EXPECT_EQ(RunCount(), runs);
        EXPECT_TRUE(TakePostedMessages(Window).empty());
    }
}

TEST_F(MachineRunTest, RunMainWithoutAHostOnlyReturnsTheFailure) {
    // With no host attached, nothing latches the failure, so the second run fails too instead of
    // being skipped.
    M->AttachHost(nullptr);
    ScriptRuns(CpuRunNormal, 80000);
    EXPECT_FALSE(M->RunMain(10));
    EXPECT_FALSE(M->RunMain(10));
}

TEST_F(MachineRunTest, RunsHoldTheMachineLock) {
    // The probe runs on another thread while the script is inside the core, so a failed try_lock
    // shows that the run itself holds MachineLock. The probe releases the lock only if it took it.
    bool lockedOut = false;
    fakecpu::SetRunScript([&](int32_t) {
        std::thread other([&] {
            lockedOut = !M->MachineLock.try_lock();
            if (!lockedOut) M->MachineLock.unlock();
        });
        other.join();
        Charge(4);
        return CpuRunNormal;
    });
    M->RunMain(1);
    EXPECT_TRUE(lockedOut);
    lockedOut = false;
    // RunSecond watches this stack pointer; the script raises it by 4 so the routine ends in one
    // slice.
    M->SecondContext.A[7] = 0x100000;
    fakecpu::SetRunScript([&](int32_t) {
        std::thread other([&] {
            lockedOut = !M->MachineLock.try_lock();
            if (!lockedOut) M->MachineLock.unlock();
        });
        other.join();
        Active().A[7] += 4;
        Charge(100);
        return CpuRunNormal;
    });
    M->RunSecond(1);
    EXPECT_TRUE(lockedOut);
}

TEST_F(MachineRunTest, RunSecondRunsSlicesUntilTheStackPointerRises) {
    M->SecondContext.A[7] = 0x100000;
    M->SecondContext.CycleTotal = 777;
    int slices = 0;
    // Slices one and two spend their whole 16000-cycle budget, and the third returns after 100
    // cycles.
    fakecpu::SetRunScript([&](int32_t budget) {
        if (++slices == 3) {
            Active().A[7] = 0x100004; // the routine's last RTS
            Charge(100);
        } else {
            Charge(uint32_t(budget));
        }
        return CpuRunNormal;
    });
    EXPECT_TRUE(M->RunSecond(10));
    EXPECT_EQ(slices, 3);
    for (int32_t budget : Calls().Budgets) EXPECT_EQ(budget, 16000);
    // CycleTotal ends as this call's cycles alone, 16000 + 16000 + 100 = 32100; the 777 set before
    // the call is not added to it.
    EXPECT_EQ(M->SecondContext.CycleTotal, 32100u);
    EXPECT_EQ(M->CycleCounter, 0u); // only main runs count there
    ExpectNothingReported();
}

TEST_F(MachineRunTest, RunSecondFailsWhenTheBudgetIsReachedEvenIfTheRoutineReturned) {
    M->SecondContext.A[7] = 0x100000;
    int slices = 0;
    // The routine returns in slice two, but that slice also brings the total to 32000, the whole 4
    // ms budget, so the run still fails.
    fakecpu::SetRunScript([&](int32_t budget) {
        if (++slices == 2) Active().A[7] += 4;
        Charge(uint32_t(budget));
        return CpuRunNormal;
    });
    EXPECT_FALSE(M->RunSecond(4)); // 32000 cycles: reached in the slice that returns
    ExpectFailureReported();
}

TEST_F(MachineRunTest, RunSecondBudgetIsClamped) {
    // Oversized slices reach the largest budget (536870 ms, just under 2^32 cycles) after five
    // of them; the count must not wrap on the way.
    for (uint32_t milliseconds : {536870u, 600000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(milliseconds);
        fakecpu::Reset();
        M->ResetMachine();
        M->SecondContext.A[7] = 0x100000;
        // Each slice charges 10^9 cycles. After four slices the total is 4·10^9, still under the
        // cap of 4294960000, and the fifth takes it to 5·10^9. A 32-bit count would wrap that to
        // 705032704 and keep going.
        ScriptRuns(CpuRunNormal, 1000000000);
        EXPECT_FALSE(M->RunSecond(milliseconds));
        EXPECT_EQ(RunCount(), 5u);
    }
    fakecpu::Reset();
    M->ResetMachine();
    ScriptRuns(CpuRunNormal, 16000);
    // A zero budget still runs one slice before it fails.
    EXPECT_FALSE(M->RunSecond(0));
    EXPECT_EQ(RunCount(), 1u);
}

// A processor that cannot go on must fail the run, not spin on slices that count nothing.
TEST_F(MachineRunTest, RunSecondFailsWhenTheProcessorCannotGoOn) {
    // Each row must fail after its first slice: a fetch failure, a halt, a raw result value, or a
    // normal return that charged no cycles.
    const FailedRun stuck[] = {
        {"start PC not fetchable", 10, CpuRunFetchFailed, 0},
        {"halted", 10, CpuRunHalted, 0},
        {"RESET", 10, 0x001000, 120},
        {"nothing counted", 10, CpuRunNormal, 0},
    };
    for (const FailedRun& failure : stuck) {
        SCOPED_TRACE(failure.What);
        Host.Playing = 1;
        Host.EmulationError = 0;
        fakecpu::Reset();
        M->ResetMachine();
        M->SecondContext.A[7] = 0x100000;
        int slices = 0;
        fakecpu::SetRunScript([&](int32_t) {
            if (++slices == 1000) Active().A[7] += 4; // let a faulty loop end
            Charge(failure.Cycles);
            return failure.Result;
        });
        EXPECT_FALSE(M->RunSecond(failure.Milliseconds));
        EXPECT_EQ(slices, 1);
        ExpectFailureReported();
    }
}

// A latched EmulationError stops RunMain but not RunSecond: here the routine runs its one slice
// and succeeds.
TEST_F(MachineRunTest, RunSecondIgnoresTheEmulationErrorLatch) {
    Host.EmulationError = 1;
    M->SecondContext.A[7] = 0x100000;
    fakecpu::SetRunScript([](int32_t) {
        Active().A[7] += 4;
        Charge(50);
        return CpuRunNormal;
    });
    EXPECT_TRUE(M->RunSecond(10));
    EXPECT_EQ(RunCount(), 1u);
}

} // namespace
