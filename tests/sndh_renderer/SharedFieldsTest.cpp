// The renderer playing on one thread while the interface thread reads the develop window's view
// and changes the filter, the volume and the mutes: what a ThreadSanitizer build checks.
#include "RendererFixture.h"
#include "SndhDevelopDialog.h"
#include "platform/win/SharedField.h"

#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr uint32_t TimerARoutine = 0x20000;

std::string Hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

class SharedFieldsTest : public RendererTest {
  protected:
    // A YM register write as 68000 code makes it.
    void Ym(uint8_t reg, uint8_t value) {
        BusByte(0xFF8800, reg);
        BusByte(0xFF8802, value);
    }
};

TEST_F(SharedFieldsTest, InterfaceThreadWorksOnTheRendererWhileItPlays) {
    // The play routine changes a tone period every tick and keeps Timer A at 6144 Hz
    // (2457600 / 4 / 100); Timer A's routine changes a volume; a looping DMA frame ends every
    // 2000 samples.
    int ticks = 0;
    Routines[PlayAddress] = [&] {
        ++ticks;
        Ym(0, uint8_t(ticks));
        Ym(7, 0x3E);
        BusByte(0xFFFA07, 0x20); // IERA
        BusByte(0xFFFA13, 0x20); // IMRA
        BusByte(0xFFFA1F, 100);  // TADR
        BusByte(0xFFFA19, 1);    // TACR: delay mode, prescaler 4
    };
    int timerCalls = 0;
    Routines[TimerARoutine] = [&] { Ym(8, uint8_t(++timerCalls & 0x0F)); };
    SetVector(0x134, TimerARoutine);
    BusByte(0xFF8907, 0x00);
    BusByte(0xFF8905, 0x00);
    BusByte(0xFF8903, 0x05); // frame 0x50000-0x507D0
    BusByte(0xFF8913, 0xD0);
    BusByte(0xFF8911, 0x07);
    BusByte(0xFF890F, 0x05);
    BusByte(0xFF8921, 0x81); // mono, 12517 Hz
    BusByte(0xFF8901, 3);    // play, loop

    int done = 0;
    std::thread audio([&] {
        for (int i = 0; i < 40; ++i) Render(2205);
        StoreShared(done, 1);
    });
    int refreshes = 0;
    bool steadyTimer = true;
    while (LoadShared(done) == 0) {
        const sndh::DevelopView view = sndh::MakeDevelopView(*M, *R);
        const std::string& timerA = view.Texts.at(5033);
        steadyTimer = steadyTimer && (timerA == "- - -" || timerA == "6144");
        ++refreshes;
        StoreShared(R->InterpolationOn, refreshes & 1);
        StoreShared(R->FilterOn, refreshes >> 1 & 1);
        StoreShared(R->Cutoff, 0.3f + 0.01f * float(refreshes % 50));
        StoreShared(Host.MasterVolume, refreshes & 4 ? 0.5f : 1.0f);
        StoreShared(Host.ChannelMute[3], refreshes >> 3 & 1);
        std::this_thread::yield();
    }
    audio.join();

    EXPECT_TRUE(steadyTimer);
    EXPECT_GT(ticks, 0);
    EXPECT_GT(timerCalls, 0);
    const sndh::DevelopView view = sndh::MakeDevelopView(*M, *R);
    EXPECT_EQ(view.Texts.at(5006), Hex2(unsigned(ticks)));
    EXPECT_EQ(view.Texts.at(5011), Hex2(unsigned(timerCalls & 0x0F)));
    EXPECT_EQ(view.Texts.at(5033), "6144");
    EXPECT_EQ(view.Texts.at(5029), "$20000");
    EXPECT_EQ(view.Texts.at(5003), "$03");
}

} // namespace
