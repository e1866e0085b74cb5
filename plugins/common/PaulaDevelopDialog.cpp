#include "plugins/common/PaulaDevelopDialog.h"

#include "machine/EmuMachine.h"
#include "platform/win/SharedField.h"
#include "plugins/common/PaulaMixer.h"
#include "plugins/common/PluginApi.h"
#include "plugins/common/replay/mailbox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// " $" and a fixed number of upper-case hexadecimal digits.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, " $%0*X", digits, value);
    return text;
}

std::string Decimal3(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", double(value));
    return text;
}

QLineEdit* ReadOnlyField(int id, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::number(id));
    field->setReadOnly(true);
    return field;
}

QCheckBox* Box(int id, const char* text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::number(id));
    return box;
}

QSlider* FilterSlider(int id, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::number(id));
    slider->setRange(0, 100);
    slider->setTickInterval(10);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setSingleStep(1);
    return slider;
}

} // namespace

void RefreshPaulaDevelop(PaulaDevelopData& data, const EmuMachine& machine, PluginHostInfo& host,
                         PaulaMixer& mixer) {
    for (unsigned j = 0; j < 4; ++j) {
        const PaulaChannel& channel = machine.PaulaChannels[j];
        const uint32_t rows[4] = {LoadShared(channel.Address), LoadShared(channel.CurrentLength),
                                  LoadShared(channel.Period), uint32_t(uint16_t(LoadShared(channel.Volume)))};
        for (unsigned r = 0; r < 4; ++r) data.Texts[4 * j + r] = Hex(rows[r] & 0xFFFFFF, 6);
    }
    data.Texts[16] = Hex(LoadShared(machine.Dmacon), 4);
    data.Texts[17] = Hex(LoadShared(machine.Adkcon), 4);
    for (unsigned j = 0; j < 4; ++j) StoreShared(host.ChannelMute[j], data.Mute[j] ? 1 : 0);
    StoreShared(mixer.FilterEnabled, data.FilterOn ? 1 : 0);
    StoreShared(mixer.FilterCutoff, float(data.Cutoff) * 0.01f);
    StoreShared(mixer.FilterResonance, float(data.Resonance) * 0.01f);
    data.CutoffText = Decimal3(LoadShared(mixer.FilterCutoff));
    data.ResonanceText = Decimal3(LoadShared(mixer.FilterResonance));
    data.SevenVoice = LoadShared(machine.MainRam[VoiceModeWord]) != 0;
}

PaulaDevelopDialog::PaulaDevelopDialog(const EmuMachine& machine, PluginHostInfo& host, PaulaMixer& mixer)
    : QDialog(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), Machine(machine),
      Host(host), Mixer(mixer) {
    setObjectName(QString::number(TemplateId));
    setWindowTitle(QString("%1 Replay - Develop Infos").arg(mixer.Member().Name));
    setModal(false);
    setFont(QFont("MS Sans Serif", 8));
    auto* column = new QVBoxLayout(this);

    auto* channels = new QGroupBox("Paula Channels", this);
    auto* grid = new QGridLayout(channels);
    const char* rows[4] = {"Start:", "Len:", "Period:", "Volume:"};
    for (int r = 0; r < 4; ++r) grid->addWidget(new QLabel(rows[r], channels), r + 1, 0);
    for (int j = 0; j < 4; ++j) {
        grid->addWidget(new QLabel(QString("Chan.%1").arg(j), channels), 0, j + 1);
        for (int r = 0; r < 4; ++r) {
            Fields[4 * j + r] = ReadOnlyField(FirstChannelField + 4 * j + r, channels);
            grid->addWidget(Fields[4 * j + r], r + 1, j + 1);
        }
        MuteBoxes[j] = Box(FirstMuteBox + j, "Off", channels);
        grid->addWidget(MuteBoxes[j], 5, j + 1);
    }
    grid->addWidget(new QLabel("DMACON:", channels), 6, 0);
    Fields[16] = ReadOnlyField(DmaconField, channels);
    grid->addWidget(Fields[16], 6, 1);
    grid->addWidget(new QLabel("ADKCON:", channels), 6, 2);
    Fields[17] = ReadOnlyField(AdkconField, channels);
    grid->addWidget(Fields[17], 6, 3);
    if (mixer.Member().SevenVoice) {
        SevenVoice = Box(SevenVoiceBox, "7 Voice", channels);
        grid->addWidget(SevenVoice, 6, 4);
    }
    column->addWidget(channels);

    auto* filter = new QGroupBox("Filter", this);
    auto* filterGrid = new QGridLayout(filter);
    FilterOnBox = Box(FilterBox, "Filter On", filter);
    filterGrid->addWidget(FilterOnBox, 0, 0);
    filterGrid->addWidget(new QLabel("Cutoff:", filter), 1, 0);
    Cutoff = FilterSlider(CutoffSlider, filter);
    filterGrid->addWidget(Cutoff, 1, 1);
    CutoffValue = ReadOnlyField(CutoffField, filter);
    filterGrid->addWidget(CutoffValue, 1, 2);
    filterGrid->addWidget(new QLabel("Resonance:", filter), 2, 0);
    Resonance = FilterSlider(ResonanceSlider, filter);
    filterGrid->addWidget(Resonance, 2, 1);
    ResonanceValue = ReadOnlyField(ResonanceField, filter);
    filterGrid->addWidget(ResonanceValue, 2, 2);
    column->addWidget(filter);

    // The template's 261 x 181 dialog units in this font.
    const QFontMetrics metrics(font());
    resize(261 * metrics.averageCharWidth() / 4, 181 * metrics.height() / 8);

    FilterOnBox->setChecked(LoadShared(mixer.FilterEnabled) != 0);
    Cutoff->setValue(int(LoadShared(mixer.FilterCutoff) * 100.0f));
    Resonance->setValue(int(LoadShared(mixer.FilterResonance) * 100.0f));

    Timer = new QTimer(this);
    Timer->setObjectName("1");
    connect(Timer, &QTimer::timeout, this, [this] { Refresh(); });
}

PaulaDevelopData PaulaDevelopDialog::ReadControls() const {
    PaulaDevelopData data;
    for (size_t i = 0; i < Fields.size(); ++i) data.Texts[i] = Fields[i]->text().toStdString();
    for (size_t j = 0; j < 4; ++j) data.Mute[j] = MuteBoxes[j]->isChecked();
    data.FilterOn = FilterOnBox->isChecked();
    data.Cutoff = Cutoff->value();
    data.Resonance = Resonance->value();
    data.CutoffText = CutoffValue->text().toStdString();
    data.ResonanceText = ResonanceValue->text().toStdString();
    data.SevenVoice = SevenVoice != nullptr && SevenVoice->isChecked();
    return data;
}

void PaulaDevelopDialog::WriteControls(const PaulaDevelopData& data) {
    auto set = [](QLineEdit* field, const std::string& text) {
        const QString value = QString::fromStdString(text);
        if (field->text() != value) field->setText(value);
    };
    for (size_t i = 0; i < Fields.size(); ++i) set(Fields[i], data.Texts[i]);
    for (size_t j = 0; j < 4; ++j) MuteBoxes[j]->setChecked(data.Mute[j]);
    FilterOnBox->setChecked(data.FilterOn);
    Cutoff->setValue(data.Cutoff);
    Resonance->setValue(data.Resonance);
    set(CutoffValue, data.CutoffText);
    set(ResonanceValue, data.ResonanceText);
    if (SevenVoice != nullptr) SevenVoice->setChecked(data.SevenVoice);
}

void PaulaDevelopDialog::Refresh() {
    PaulaDevelopData data = ReadControls();
    RefreshPaulaDevelop(data, Machine, Host, Mixer);
    WriteControls(data);
}

void PaulaDevelopDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().topLeft());
    Timer->start(RefreshMs);
}

void PaulaDevelopDialog::closeEvent(QCloseEvent* event) {
    Timer->stop();
    hide();
    event->accept();
}
