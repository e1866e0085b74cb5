// The machine over the scripted core.
#pragma once

#include "FakeCpu.h"
#include "MachineFixture.h"

class FakeMachineTest : public MachineTest {
  protected:
    void SetUp() override {
        fakecpu::Reset();
        MachineTest::SetUp();
    }
};
