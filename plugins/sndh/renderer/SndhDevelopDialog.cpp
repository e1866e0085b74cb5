/*
 * Builds the develop window and keeps it current. MakeDevelopView loads the YM, DMA and MFP
 * registers with LoadShared, reads the renderer's vectors, timer frequencies and cycle count, and
 * turns them into a DevelopView: texts keyed by control id, bar values and check states. The
 * constructor lays out the controls and names each by its id, and Field files every line edit in
 * Fields under that id. showEvent refreshes at once and starts the timer, each timeout calls
 * Refresh to copy a fresh view into the controls, and closeEvent stops the timer and hides the
 * window.
 */
#include "SndhDevelopDialog.h"

#include "SndhRenderer.h"
#include "machine/DmaSoundRegisters.h"
#include "machine/EmuMachine.h"
#include "machine/MfpRegisters.h"
#include "machine/YmRegisters.h"
#include "platform/win/SharedField.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace sndh {
namespace {

// Shown wherever a timer has no routine to show or no frequency to show.
constexpr const char* None = "- - -";
constexpr uint32_t SystemHandler = 0x500; // the machine's default interrupt routine (an RTE)

// Two hex digits with no prefix, for the YM register fields.
std::string Hex2(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// A "$" and two hex digits, for the DMA control and mode registers.
std::string Register(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "$%02X", value);
    return text;
}

std::string Address(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "$%X", value);
    return text;
}

// Always six hex digits after a space: 0x1234 gives " $001234".
std::string Address24(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, " $%06X", value);
    return text;
}

} // namespace

DevelopView MakeDevelopView(const EmuMachine& machine, const SndhRenderer& renderer) {
    DevelopView view;
    uint8_t registers[ym::RegisterCount];
    // Each shared register is loaded once into a local snapshot, so ym::State and the dma helpers
    // work on one consistent copy.
    for (unsigned r = 0; r < ym::RegisterCount; ++r) registers[r] = LoadShared(machine.YmRegisters[r]);
    const ym::State chip(registers);
    uint8_t dmaRegisters[dma::RegisterBytes];
    for (unsigned k = 0; k < dma::RegisterBytes; ++k) dmaRegisters[k] = LoadShared(machine.DmaRegisters[k]);
    // Unlike the YM and DMA registers, every call loads the MFP register afresh.
    auto mfpRegister = [&](unsigned index) { return LoadShared(machine.MfpRegisters[index]); };

    // Hi fields take ids 5005, 5007 and 5009, Lo fields 5006, 5008 and 5010, and volumes 5011 to
    // 5013. For k = 1 that is 5007, 5008 and 5012, the same ids the constructor gives channel B.
    for (unsigned k = 0; k < 3; ++k) {
        view.Texts[5005 + 2 * k] = Hex2(chip[ym::ToneCoarse(k)]);
        view.Texts[5006 + 2 * k] = Hex2(chip[ym::ToneFine(k)]);
        view.Texts[5011 + k] = Hex2(chip[ym::Volume(k)]);
        view.TonePeriods[k] = int(chip.TonePeriod(k));
        view.Levels[k] = int(chip.FixedLevel(k));
    }
    view.Texts[5021] = Hex2(chip[ym::EnvelopeCoarse]);
    view.Texts[5022] = Hex2(chip[ym::EnvelopeFine]);
    view.Texts[5020] = Hex2(chip[ym::EnvelopeShape]);
    view.Texts[5023] = Hex2(chip[ym::Noise]);
    std::string mixer = "..";
    // Bits 5 down to 0 of the mixer, after two dots for bits 7 and 6. A mixer of 0x38 reads
    // "..111000", under the nnnccc and cbacba labels.
    for (int bit = 5; bit >= 0; --bit) mixer += chip[ym::Mixer] >> bit & 1 ? '1' : '0';
    view.Texts[5024] = mixer;

    // Timers A-D; the renderer keeps its vectors in the order D, C, B, A.
    for (int t = SndhRenderer::TimerA; t <= SndhRenderer::TimerD; ++t) {
        // VectorTimerA - t gives timer A the slot VectorTimerA and each higher t the slot one
        // lower.
        const uint32_t routine = LoadShared(renderer.Vector[SndhRenderer::VectorTimerA - t]);
        const double frequency = LoadShared(renderer.TimerFrequency[t]);
        // Truncation means a rate below 1 Hz counts as 0 and shows as "- - -".
        const auto hz = static_cast<long long>(frequency);
        const bool timerC = t == SndhRenderer::TimerC;
        // Timer C running the system's own 200 Hz handler is not the tune's.
        const bool systemTick = timerC && routine == SystemHandler && hz == 200;
        view.Texts[5029 + t] = routine == 0 || systemTick ? None : Address(routine);
        // For timer C, having no routine or the system handler hides the frequency whatever the
        // rate. A 50 Hz timer C on $500 shows "$500" as its routine, since systemTick needs 200
        // Hz, but "- - -" as its frequency.
        const bool noFrequency = hz == 0 || (timerC && (routine == 0 || routine == SystemHandler));
        view.Texts[5033 + t] = noFrequency ? None : std::to_string(hz);
    }

    // An MFP source counts as enabled only when both its enable bit and its mask bit are set.
    const uint8_t enabledA = mfpRegister(mfp::Iera) & mfpRegister(mfp::Imra);
    // This is the same test DmaFrameEnd uses to decide whether timer A counts DMA frame ends.
    view.TimerACountsFrameEnds = (enabledA & mfp::TimerABit) && (mfpRegister(mfp::Tacr) & mfp::TacrEventMode);
    view.Input7 = enabledA & mfp::Input7Bit;

    view.Texts[5000] = Address24(dma::FrameStart(dmaRegisters));
    view.Texts[5001] = Address24(dma::FrameEnd(dmaRegisters));
    view.Texts[5003] = Register(dmaRegisters[dma::Control]);
    view.Texts[5004] = Register(dmaRegisters[dma::Mode]);

    // Percent of an 8 MHz processor over the last 0.1 s.
    const double load = (double(LoadShared(renderer.CpuCycles)) + 220) * 0.000125;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", load);
    view.Texts[5061] = text;
    // Only the bar is clamped. A load of 120.3 fills the bar, but the text still reads "120.3 %".
    view.CpuPercent = std::clamp(int(load), 0, 100);
    return view;
}

// Every control is named by its numeric id. The ids used here must match the keys MakeDevelopView
// writes, or Refresh leaves those controls unchanged.
SndhDevelopDialog::SndhDevelopDialog(const EmuMachine& machine, const SndhRenderer& renderer, QWidget* parent)
    : QDialog(parent), Machine(machine), Renderer(renderer) {
    setObjectName(QString::number(TemplateId));
    setWindowTitle("SNDH Replay - Develop Infos");
    // Non-modal, so the window does not block input to its parent or other windows.
    setModal(false);
    auto* columns = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    auto label = [](const char* text, QWidget* parent) { return new QLabel(text, parent); };
    auto bar = [](int id, int maximum, Qt::Orientation orientation, QWidget* parent) {
        auto* b = new QProgressBar(parent);
        b->setObjectName(QString::number(id));
        b->setRange(0, maximum);
        b->setOrientation(orientation);
        b->setTextVisible(false);
        return b;
    };

    // Channels: tone periods (Hi, Lo), volumes, and bars for the periods and the levels.
    auto* channels = new QGroupBox("Channels", this);
    auto* grid = new QGridLayout(channels);
    grid->addWidget(label("Hi", channels), 0, 1);
    grid->addWidget(label("Lo", channels), 0, 2);
    grid->addWidget(label("Volume", channels), 0, 3);
    const char* names[3] = {"Ch.A:", "Ch.B:", "Ch.C:"};
    for (int k = 0; k < 3; ++k) {
        grid->addWidget(label(names[k], channels), k + 1, 0);
        grid->addWidget(Field(5005 + 2 * k, channels), k + 1, 1);
        grid->addWidget(Field(5006 + 2 * k, channels), k + 1, 2);
        grid->addWidget(Field(5011 + k, channels), k + 1, 3);
        // The range 0 to 4095 matches TonePeriods, the 12-bit tone period.
        PeriodBars[k] = bar(5014 + k, 4095, Qt::Horizontal, channels);
        grid->addWidget(PeriodBars[k], k + 1, 4);
    }
    auto* levels = new QGridLayout;
    levels->addWidget(label("Pegel", channels), 0, 0, 1, 3);
    const char* letters[3] = {"A", "B", "C"};
    for (int k = 0; k < 3; ++k) {
        // The range 0 to 15 matches the fixed volume in Levels.
        LevelBars[k] = bar(5017 + k, 15, Qt::Vertical, channels);
        levels->addWidget(LevelBars[k], 1, k);
        levels->addWidget(label(letters[k], channels), 2, k);
    }
    // The level bars sit in column 5 and span the header row and the three channel rows.
    grid->addLayout(levels, 0, 5, 4, 1);
    left->addWidget(channels);

    auto* envelope = new QGroupBox("Envelope", this);
    auto* envelopeGrid = new QGridLayout(envelope);
    envelopeGrid->addWidget(label("Hi", envelope), 0, 1);
    envelopeGrid->addWidget(label("Lo", envelope), 0, 2);
    envelopeGrid->addWidget(label("Period:", envelope), 1, 0);
    envelopeGrid->addWidget(Field(5021, envelope), 1, 1);
    envelopeGrid->addWidget(Field(5022, envelope), 1, 2);
    envelopeGrid->addWidget(label("Shape:", envelope), 2, 0);
    envelopeGrid->addWidget(Field(5020, envelope), 2, 1);
    auto* noise = new QGroupBox("Noise/Tone", this);
    auto* noiseGrid = new QGridLayout(noise);
    noiseGrid->addWidget(label("Noise:", noise), 0, 0);
    noiseGrid->addWidget(Field(5023, noise), 0, 1);
    noiseGrid->addWidget(label("nnnccc", noise), 1, 1);
    noiseGrid->addWidget(label("cbacba", noise), 2, 1);
    noiseGrid->addWidget(label("Multif. Reg7:", noise), 3, 0);
    noiseGrid->addWidget(Field(5024, noise), 3, 1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(envelope);
    middle->addWidget(noise);
    left->addLayout(middle);

    auto* cpu = new QGroupBox("CPU Usage", this);
    auto* cpuRow = new QHBoxLayout(cpu);
    // CpuText is not made by Field, so it stays out of Fields and Refresh sets it on its own.
    CpuText = new QLabel("100%", cpu);
    CpuText->setObjectName("5061");
    CpuBar = bar(5062, 100, Qt::Horizontal, cpu);
    cpuRow->addWidget(CpuText);
    cpuRow->addWidget(CpuBar);
    left->addWidget(cpu);

    auto* timers = new QGroupBox("Timer", this);
    auto* timerGrid = new QGridLayout(timers);
    // Each label names the timer and the address of its interrupt vector.
    const char* timerNames[4] = {"TA($134):", "TB($120):", "TC($114):", "TD($110):"};
    const char* freqNames[4] = {"TA-Freq:", "TB-Freq:", "TC-Freq:", "TD-Freq:"};
    for (int t = 0; t < 4; ++t) {
        timerGrid->addWidget(label(timerNames[t], timers), t, 0);
        timerGrid->addWidget(Field(5029 + t, timers), t, 1);
        timerGrid->addWidget(label(freqNames[t], timers), t + 4, 0);
        timerGrid->addWidget(Field(5033 + t, timers), t + 4, 1);
    }
    right->addWidget(timers);

    auto* irq = new QGroupBox("DMA FrameEnd IRQ", this);
    auto* irqRow = new QVBoxLayout(irq);
    TimerABox = new QCheckBox("Timer A", irq);
    TimerABox->setObjectName("5025");
    Input7Box = new QCheckBox("MFP I/O Port 7", irq);
    Input7Box->setObjectName("5037");
    for (QCheckBox* box : {TimerABox, Input7Box}) {
        // They show state; a click must not change them.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        // With no focus, the keyboard cannot toggle the boxes either.
        box->setFocusPolicy(Qt::NoFocus);
        irqRow->addWidget(box);
    }
    right->addWidget(irq);

    auto* dma = new QGroupBox("DMA Sound", this);
    auto* dmaGrid = new QGridLayout(dma);
    // Id 5002 is never used, and MakeDevelopView writes no text for it.
    const std::pair<const char*, int> dmaFields[] = {{"DMA FrameStart:", 5000},
                                                     {"DMA FrameEnd:", 5001},
                                                     {"DMA Control:", 5003},
                                                     {"DMA ModeControl:", 5004}};
    int row = 0;
    for (auto [text, id] : dmaFields) {
        dmaGrid->addWidget(label(text, dma), row, 0);
        dmaGrid->addWidget(Field(id, dma), row++, 1);
    }
    right->addWidget(dma);
    right->addStretch();

    // The timer belongs to the dialog and starts only in showEvent.
    Timer = new QTimer(this);
    Timer->setObjectName("1");
    connect(Timer, &QTimer::timeout, this, [this] { Refresh(); });
}

// Each edit is read-only and recorded in Fields under its id. A second Field with the same id
// would replace the first entry, and only the newer edit would then be updated.
QLineEdit* SndhDevelopDialog::Field(int id, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::number(id));
    field->setReadOnly(true);
    field->setMaximumWidth(90);
    Fields[id] = field;
    return field;
}

void SndhDevelopDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Every show, not only the first, moves the window back to the top-left corner.
    move(0, 0);
    // Refreshing before starting the timer means the fields are filled as soon as the window
    // appears, not 15 ms later.
    Refresh();
    Timer->start(RefreshMs);
}

void SndhDevelopDialog::Refresh() {
    const DevelopView view = MakeDevelopView(Machine, Renderer);
    // Texts with no field, such as 5061 for the CPU label, are skipped here.
    for (const auto& [id, text] : view.Texts) {
        if (auto it = Fields.find(id); it != Fields.end()) {
            const QString value = QString::fromStdString(text);
            // Writing only changed text spares the unchanged edits a redraw and a reset of their
            // cursor and selection.
            if (it->second->text() != value) it->second->setText(value);
        }
    }
    // MakeDevelopView always writes 5061, so at() finds it.
    CpuText->setText(QString::fromStdString(view.Texts.at(5061)));
    for (int k = 0; k < 3; ++k) {
        PeriodBars[k]->setValue(view.TonePeriods[k]);
        LevelBars[k]->setValue(view.Levels[k]);
    }
    CpuBar->setValue(view.CpuPercent);
    TimerABox->setChecked(view.TimerACountsFrameEnds);
    Input7Box->setChecked(view.Input7);
}

void SndhDevelopDialog::closeEvent(QCloseEvent* event) {
    // Stopping the timer ends the reads of shared state while the window is hidden. The next
    // showEvent restarts it.
    Timer->stop();
    hide();
    event->accept();
}

} // namespace sndh
