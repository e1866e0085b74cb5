// The renderer on a real machine whose processor core is scripted: each call of a routine runs
// the C++ stand-in registered for its address, so tests decide what the tune's play and
// interrupt routines write.
#pragma once

#include "FakeCpu.h"
#include "MapBus.h"
#include "SndhRenderer.h"
#include "machine/EmuMachine.h"
#include "plugins/common/HostRecordReports.h"
#include "tests/plugins/PluginSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class RendererTest : public ::testing::Test {
  protected:
    static constexpr uint32_t PlayAddress = 0x10008;
    static constexpr uint32_t CyclesPerCall = 1000;

    void SetUp() override {
        fakecpu::Reset();
        Window = CreateWindowHandle();
        FillHostRecord(Host, Window);
        Host.Playing = 1;
        Host.TuneLength = 0;
        Host.FadeLevel = 1.0f;
        M = std::make_unique<EmuMachine>();
        Host.Machine = M.get();
        M->AttachHost(&Reports);
        M->ResetMachine();
        M->PrepareMemory(M->MainRam, EmuMachine::RamSize);
        M->MfpRegisters[1] = 0x80;
        fakecpu::SetRunScript([this](int32_t) {
            const uint32_t pc = fakecpu::Active().Pc;
            Called.push_back(pc);
            fakecpu::Charge(CyclesPerCall);
            if (auto it = Routines.find(pc); it != Routines.end()) it->second();
            return CpuRunNormal;
        });
        R = std::make_unique<sndh::SndhRenderer>();
        R->Attach(&Host, M.get());
        R->TuneFinished = [this] { ++Finished; };
        R->AddElapsedSeconds = [this](int32_t seconds) { Host.ElapsedTime += seconds; };
        R->FilterOn = 0;
        R->InterpolationOn = 0;
        R->ReplayRate = 50;
    }

    void TearDown() override { DestroyWindowHandle(Window); }

    // Renders frames of stereo sound.
    std::vector<int16_t> Render(uint32_t frames) {
        std::vector<int16_t> out(2 * frames);
        for (uint32_t done = 0; done < frames;) {
            const uint32_t n = std::min<uint32_t>(frames - done, 44100);
            R->Render(out.data() + 2 * done, 4 * n);
            done += n;
        }
        return out;
    }
    // The left channel only.
    static std::vector<int> Left(const std::vector<int16_t>& stereo) {
        std::vector<int> left(stereo.size() / 2);
        for (size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
        return left;
    }

    // Renders silence until the DC estimate has died away, so that later output is exact.
    void Settle() {
        const auto saved = Routines;
        Routines.clear();
        for (int i = 0; i < 12; ++i) Render(882);
        Routines = saved;
        Called.clear();
    }

    size_t CallsOf(uint32_t address) const { return std::count(Called.begin(), Called.end(), address); }

    // Writes a 68000 long (an exception vector) into the main RAM.
    void SetVector(uint32_t address, uint32_t routine) {
        M->MainRam[address ^ 1] = uint8_t(routine >> 24);
        M->MainRam[(address + 1) ^ 1] = uint8_t(routine >> 16);
        M->MainRam[(address + 2) ^ 1] = uint8_t(routine >> 8);
        M->MainRam[(address + 3) ^ 1] = uint8_t(routine);
    }
    void PokeByte(uint32_t address, uint8_t value) { M->MainRam[address ^ 1] = value; }
    // A register write as 68000 code does it, through the machine's handlers.
    void BusByte(uint32_t address, uint8_t value) {
        BusWriteByte(M->MainContext.SupervisorMaps, address, value);
    }

    HWND Window = nullptr;
    PluginHostInfo Host{};
    HostRecordReports Reports{Host};
    std::unique_ptr<EmuMachine> M;
    std::unique_ptr<sndh::SndhRenderer> R;
    std::map<uint32_t, std::function<void()>> Routines;
    std::vector<uint32_t> Called;
    int Finished = 0;
};
