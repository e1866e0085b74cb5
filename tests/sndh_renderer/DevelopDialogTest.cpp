// The develop window, offscreen: every field's source and format.
#include "FakeCpu.h"
#include "SndhDevelopDialog.h"
#include "SndhRenderer.h"
#include "machine/EmuMachine.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using sndh::SndhDevelopDialog;
using sndh::SndhRenderer;

// Each test builds a fresh machine, renderer and dialog. The dialog holds references to the other
// two, and members are destroyed in reverse order, so D goes before R and M.
class DevelopDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fakecpu::Reset();
        M = std::make_unique<EmuMachine>();
        R = std::make_unique<SndhRenderer>();
        D = std::make_unique<SndhDevelopDialog>(*M, *R);
    }
    // A missing field records a non-fatal failure and yields an empty string, so one wrong id does
    // not stop the remaining checks.
    QString Text(int id) {
        auto* field = D->findChild<QLineEdit*>(QString::number(id));
        EXPECT_NE(field, nullptr) << id;
        return field ? field->text() : QString();
    }
    int Bar(int id) {
        auto* bar = D->findChild<QProgressBar*>(QString::number(id));
        EXPECT_NE(bar, nullptr) << id;
        return bar ? bar->value() : -1;
    }
    bool Checked(int id) { return D->findChild<QCheckBox*>(QString::number(id))->isChecked(); }
    // The timer vectors lie at descending indices from VectorTimerA: Timer A uses VectorTimerA
    // itself, and Timer D, index 3, uses VectorTimerA - 3.
    void SetTimer(int timer, uint32_t routine, double hz) {
        R->Vector[SndhRenderer::VectorTimerA - timer] = routine;
        R->TimerFrequency[timer] = hz;
    }

    std::unique_ptr<EmuMachine> M;
    std::unique_ptr<SndhRenderer> R;
    std::unique_ptr<SndhDevelopDialog> D;
};

TEST_F(DevelopDialogTest, SoundChipRegisters) {
    const uint8_t ym[16] = {0x34, 0x0A, 0x05, 0xFF, 0x00, 0x01, 0x1F, 0x38,
                            0x1F, 0x0C, 0x00, 0x80, 0x12, 0x0E, 0x00, 0x00};
    std::copy(std::begin(ym), std::end(ym), M->YmRegisters);
    D->Refresh();
    // Fields 5005 to 5010 show each tone period's coarse register before its fine one: register 1
    // ("0A") comes before register 0 ("34").
    EXPECT_EQ(Text(5005), "0A");
    EXPECT_EQ(Text(5006), "34");
    EXPECT_EQ(Text(5007), "FF");
    EXPECT_EQ(Text(5008), "05");
    EXPECT_EQ(Text(5009), "01");
    EXPECT_EQ(Text(5010), "00");
    EXPECT_EQ(Text(5011), "1F");
    EXPECT_EQ(Text(5012), "0C");
    EXPECT_EQ(Text(5013), "00");
    // The period bars combine the coarse register's low four bits with the fine register: 0x0A and
    // 0x34 give 0xA34, and 0xFF and 0x05 give 0xF05.
    EXPECT_EQ(Bar(5014), 0xA34);
    EXPECT_EQ(Bar(5015), 0xF05); // the coarse register's top bits are not part of the period
    EXPECT_EQ(Bar(5016), 0x100);
    // Amplitude 0x1F shows as 15, only its low four bits.
    EXPECT_EQ(Bar(5017), 15);
    EXPECT_EQ(Bar(5018), 12);
    EXPECT_EQ(Bar(5019), 0);
    // The envelope period also shows coarse before fine: 5021 holds register 12 and 5022 holds
    // register 11. 5020 holds register 13.
    EXPECT_EQ(Text(5021), "12");
    EXPECT_EQ(Text(5022), "80");
    EXPECT_EQ(Text(5020), "0E");
    EXPECT_EQ(Text(5023), "1F");
    // The mixer register appears as six binary digits behind two dots: 0x38 gives ..111000, and
    // 0xC5 gives ..000101.
    EXPECT_EQ(Text(5024), "..111000");
    M->YmRegisters[7] = 0xC5; // only the low six bits
    D->Refresh();
    EXPECT_EQ(Text(5024), "..000101");
}

struct TimerRow {
    int Timer;
    uint32_t Routine;
    double Hz;
    const char* Address;
    const char* Frequency;
};
// Google Test uses this to name a failing parameter row. Timer indexes "ABCD", so it must lie in 0
// to 3.
void PrintTo(const TimerRow& row, std::ostream* os) {
    *os << "timer "
        << "ABCD"[row.Timer] << " at " << row.Routine << ", " << row.Hz << " Hz";
}

class DevelopTimers : public DevelopDialogTest, public ::testing::WithParamInterface<TimerRow> {};

TEST_P(DevelopTimers, AddressAndFrequency) {
    const TimerRow row = GetParam();
    SetTimer(row.Timer, row.Routine, row.Hz);
    D->Refresh();
    // Address fields run from 5029 and frequency fields from 5033, one per timer in A-to-D order.
    EXPECT_EQ(Text(5029 + row.Timer), row.Address);
    EXPECT_EQ(Text(5033 + row.Timer), row.Frequency);
}

// A zero routine or zero frequency shows "- - -". 200.7 Hz reads "200", so the fraction is cut
// off, not rounded. Timer C at $500 shows its address only away from 200 Hz, and never its
// frequency.
INSTANTIATE_TEST_SUITE_P(
    Rows, DevelopTimers,
    ::testing::Values(TimerRow{SndhRenderer::TimerA, 0x12345, 200.7, "$12345", "200"},
                      TimerRow{SndhRenderer::TimerA, 0x12345, 0.0, "$12345", "- - -"}, // event count
                      TimerRow{SndhRenderer::TimerB, 0, 0.0, "- - -", "- - -"},
                      TimerRow{SndhRenderer::TimerB, 0xABCDEF, 12288, "$ABCDEF", "12288"},
                      // the system's own 200 Hz tick
                      TimerRow{SndhRenderer::TimerC, 0x500, 200.0, "- - -", "- - -"},
                      TimerRow{SndhRenderer::TimerC, 0x500, 50.0, "$500", "- - -"},
                      TimerRow{SndhRenderer::TimerC, 0x30000, 200.0, "$30000", "200"},
                      TimerRow{SndhRenderer::TimerC, 0, 200.0, "- - -", "- - -"},
                      TimerRow{SndhRenderer::TimerD, 0x500, 2400.0, "$500", "2400"},
                      TimerRow{SndhRenderer::TimerD, 0x20000, 0.0, "$20000", "- - -"}));

// The DMA registers sit at odd offsets. Bytes 0x03, 0x05 and 0x07 form " $0A1B2C", 0x0F to 0x13
// form " $FF0002", and 0x01 and 0x21 show alone.
TEST_F(DevelopDialogTest, DmaSoundAndFrameEndSources) {
    uint8_t* r = M->DmaRegisters;
    r[0x01] = 0x03;
    r[0x03] = 0x0A, r[0x05] = 0x1B, r[0x07] = 0x2C;
    r[0x0F] = 0xFF, r[0x11] = 0x00, r[0x13] = 0x02;
    r[0x21] = 0x81;
    D->Refresh();
    EXPECT_EQ(Text(5000), " $0A1B2C");
    EXPECT_EQ(Text(5001), " $FF0002");
    EXPECT_EQ(Text(5003), "$03");
    EXPECT_EQ(Text(5004), "$81");
    EXPECT_FALSE(Checked(5025));
    EXPECT_FALSE(Checked(5037));

    // Timer A counts frame ends only when enabled, unmasked and in event-count mode.
    M->MfpRegisters[0x07] = M->MfpRegisters[0x13] = 0xA0;
    // With 0x07 and 0x13 both at 0xA0 and 0x19 at 0x08, both boxes are checked. The next step
    // changes two registers at once and clears both boxes.
    M->MfpRegisters[0x19] = 0x08;
    D->Refresh();
    EXPECT_TRUE(Checked(5025));
    EXPECT_TRUE(Checked(5037));
    M->MfpRegisters[0x13] = 0x20; // input 7 masked
    M->MfpRegisters[0x19] = 0x05; // Timer A in delay mode
    D->Refresh();
    EXPECT_FALSE(Checked(5025));
    EXPECT_FALSE(Checked(5037));
}

TEST_F(DevelopDialogTest, ProcessorLoad) {
    auto* text = D->findChild<QLabel*>("5061");
    ASSERT_NE(text, nullptr);
    // Before any refresh the label has a different format, with no decimal and no space.
    EXPECT_EQ(text->text(), "100%"); // until the first refresh
    for (auto [cycles, shown, bar] :
         {std::tuple{0u, "0.0 %", 0}, std::tuple{400000u, "50.0 %", 50}, std::tuple{799780u, "100.0 %", 100},
          std::tuple{1200000u, "150.0 %", 100}}) {
        R->CpuCycles = cycles;
        D->Refresh();
        EXPECT_EQ(text->text(), shown) << cycles;
        EXPECT_EQ(Bar(5062), bar) << cycles;
    }
}

TEST_F(DevelopDialogTest, OpensTopLeftRefreshesAndOnlyHidesOnClose) {
    EXPECT_EQ(D->windowTitle(), "SNDH Replay - Develop Infos");
    D->show();
    EXPECT_TRUE(D->isVisible());
    // Showing the dialog places it at the top-left corner and starts its 15 ms refresh timer, "1".
    EXPECT_EQ(D->pos(), QPoint(0, 0));
    auto* timer = D->findChild<QTimer*>("1");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 15);

    M->YmRegisters[13] = 0x0A;
    // A loaded machine may delay the refresh well beyond its period: wait for it, bounded.
    QElapsedTimer clock;
    clock.start();
    // A bounded wait of up to 5 s, pumping events in 5 ms slices, until the timer has copied
    // register 13.
    while (Text(5020) != "0A" && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(Text(5020), "0A");

    D->close();
    EXPECT_FALSE(D->isVisible());
    EXPECT_FALSE(timer->isActive());
    M->YmRegisters[13] = 0x0B;
    // 40 ms is more than two 15 ms periods, so a timer still running would have shown "0B".
    QTimer::singleShot(40, qApp, &QCoreApplication::quit);
    qApp->exec();
    EXPECT_EQ(Text(5020), "0A"); // nothing runs any more
}

TEST_F(DevelopDialogTest, ValueFieldsAreReadOnly) {
    for (QLineEdit* field : D->findChildren<QLineEdit*>())
        EXPECT_TRUE(field->isReadOnly()) << field->objectName().toStdString();
    // The count also ensures the loop above checked all 26 fields.
    EXPECT_EQ(D->findChildren<QLineEdit*>().size(), 26);
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is built so that the widgets need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
