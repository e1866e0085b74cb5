// A freshly constructed and reset machine attached to a host record and a main window, with
// message boxes recorded instead of shown.
#pragma once

#include "machine/EmuMachine.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "plugins/common/HostRecordReports.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// 68000 values in the machine's word layout, as a plug-in reads and writes them.
inline uint16_t PeekWord(const uint8_t* ram, uint32_t address) {
    uint16_t word;
    std::memcpy(&word, ram + address, 2);
    return word;
}
inline void PokeWord(uint8_t* ram, uint32_t address, uint16_t word) {
    std::memcpy(ram + address, &word, 2);
}
inline uint32_t PeekLong(const uint8_t* ram, uint32_t address) {
    return uint32_t(PeekWord(ram, address)) << 16 | PeekWord(ram, address + 2);
}
inline void PokeLong(uint8_t* ram, uint32_t address, uint32_t value) {
    PokeWord(ram, address, uint16_t(value >> 16));
    PokeWord(ram, address + 2, uint16_t(value));
}

struct RecordedBox {
    HWND Owner;
    std::string Text;
    std::string Caption;
    UINT Type;
    bool LockFree; // the machine's lock was free while the box was up
};

class MachineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Window = CreateWindowHandle();
        Host.ShellVersion = 0x0100;
        Host.MainWindow = Window;
        Host.Playing = 1;
        M = std::make_unique<EmuMachine>();
        Host.Machine = M.get();
        M->AttachHost(&Reports);
        PreviousBoxHandler = SetMessageBoxHandler(
            [this](HWND owner, const std::string& text, const std::string& caption, UINT type) {
                const bool lockFree = M->MachineLock.try_lock();
                if (lockFree) M->MachineLock.unlock();
                Boxes.push_back({owner, text, caption, type, lockFree});
                return IDOK;
            });
        M->ResetMachine();
    }

    void TearDown() override {
        SetMessageBoxHandler(PreviousBoxHandler);
        DestroyWindowHandle(Window);
    }

    const MapSet& MainMaps() const { return M->MainContext.SupervisorMaps; }
    const MapSet& SecondMaps() const { return M->SecondContext.SupervisorMaps; }

    // The three reports of a failed run, all or none.
    void ExpectFailureReported() {
        EXPECT_EQ(Host.Playing, 0);
        EXPECT_EQ(Host.EmulationError, 1);
        const auto posted = TakePostedMessages(Window);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].Message, WM_ACTIVATE);
        EXPECT_EQ(posted[0].WParam, 1u);
        EXPECT_EQ(posted[0].LParam, 0);
    }
    void ExpectNothingReported() {
        EXPECT_EQ(Host.Playing, 1);
        EXPECT_EQ(Host.EmulationError, 0);
        EXPECT_TRUE(TakePostedMessages(Window).empty());
        EXPECT_TRUE(Boxes.empty());
    }

    std::unique_ptr<EmuMachine> M;
    PluginHostInfo Host{};
    HostRecordReports Reports{Host};
    HWND Window = nullptr;
    std::vector<RecordedBox> Boxes;
    MessageBoxHandler PreviousBoxHandler;
};
