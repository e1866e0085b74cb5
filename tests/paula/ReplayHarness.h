// Runs one of our 68000 replay routines on an emulated machine in a test, as a plug-in would:
// routine at LoadAddress, data at DataAddress, init and play through the entry table, with a
// host record of its own.
#pragma once

#include "machine/EmuMachine.h"
#include "plugins/common/HostRecordReports.h"
#include "plugins/common/PluginApi.h"
#include "plugins/common/ReplayToolkit.h"
#include "tests/plugins/PluginSession.h"

#include <cstring>
#include <memory>
#include <span>
#include <vector>

class ReplayHarness {
  public:
    static constexpr uint16_t InitSr = 0x2700;
    static constexpr uint16_t PlaySr = 0x2000;

    ReplayHarness(uint32_t loadAddress, uint32_t dataAddress) {
        Window = CreateWindowHandle();
        FillHostRecord(Host, Window);
        Host.Machine = M.get();
        Host.Playing = 1;
        M->AttachHost(&Reports);
        M->MachineType = 1;
        M->LoadAddress = loadAddress;
        M->DataAddress = dataAddress;
        M->ResetMachine();
    }
    ~ReplayHarness() {
        M->AttachHost(nullptr);
        DestroyWindowHandle(Window);
    }

    // Clears RAM and the channels, places routine and data (file order) and prepares memory.
    void Load(std::span<const uint8_t> routine, std::span<const uint8_t> data) {
        std::memset(M->MainRam, 0, EmuMachine::RamSize);
        std::memset(M->PaulaChannels, 0, sizeof M->PaulaChannels);
        M->Dmacon = 0;
        if (!data.empty()) std::memcpy(M->MainRam + M->DataAddress, data.data(), data.size());
        PlaceReplayRoutine(M->MainRam, M->LoadAddress, routine, uint32_t(data.size()));
        M->PrepareMemory(M->MainRam, EmuMachine::RamSize);
    }

    // Writes bytes (file order) into prepared RAM.
    void Poke(uint32_t address, std::span<const uint8_t> bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) M->MainRam[(address + i) ^ 1] = bytes[i];
    }
    void PokeWord(uint32_t address, uint16_t value) {
        const uint8_t bytes[] = {uint8_t(value >> 8), uint8_t(value)};
        Poke(address, bytes);
    }
    void PokeLong(uint32_t address, uint32_t value) {
        PokeWord(address, uint16_t(value >> 16));
        PokeWord(address + 2, uint16_t(value));
    }

    // Calls the init entry (entry 0 or 4) with D0, A0 (and A1, D1 as set); true when it returned in time.
    bool Init(uint32_t d0, uint32_t a0, uint32_t entry = ReplayInitEntry, uint32_t budget = 2000) {
        M->ResetContext(0);
        PrepareReplayCall(M->MainContext, M->RamTop, M->LoadAddress + entry, InitSr);
        M->MainContext.D[0] = d0;
        M->MainContext.A[0] = a0;
        M->MainContext.A[1] = A1;
        M->MainContext.D[1] = D1;
        return M->RunMain(budget);
    }
    bool Play(uint32_t budget = 200) {
        PrepareReplayCall(M->MainContext, M->RamTop, M->LoadAddress + ReplayPlayEntry, PlaySr);
        return M->RunMain(budget);
    }
    uint16_t Word(uint32_t address) const { return LoadMailboxWord(M->MainRam, address); }

    std::unique_ptr<EmuMachine> M = std::make_unique<EmuMachine>();
    uint32_t A1 = 0; // A1 of the init call
    uint32_t D1 = 0; // D1 of the init call
    PluginHostInfo Host{};
    HostRecordReports Reports{Host};
    HWND Window = nullptr;
};

// A routine embedded by add_replay_routine.
#define REPLAY_ROUTINE(name)                                                                                 \
    extern const unsigned char name##_data[];                                                                \
    extern const unsigned name##_size;                                                                       \
    inline std::span<const uint8_t> name##_routine() {                                                       \
        return {name##_data, name##_size};                                                                   \
    }
