/*
 * Builds the Paula develop window and drives its refresh. The constructor lays out each of four
 * channels' hexadecimal fields with a mute box, the DMACON and ADKCON fields, an optional 7 Voice
 * box and the shared filter controls. On each timer tick, Refresh reads the controls into a
 * PaulaDevelopData, lets RefreshPaulaDevelop read the machine's shared fields and push mutes and
 * filter settings out, then writes the data back. Texts holds channel j's rows at 4j to 4j+3,
 * DMACON at 16 and ADKCON at 17.
 */
#include "plugins/common/PaulaDevelopDialog.h"

#include "machine/EmuMachine.h"
#include "platform/win/SharedField.h"
#include "plugins/common/PaulaMixer.h"
#include "plugins/common/PluginApi.h"
#include "plugins/common/replay/mailbox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

void RefreshPaulaDevelop(PaulaDevelopData& data, const EmuMachine& machine, PluginHostInfo& host,
                         PaulaMixer& mixer) {
    for (unsigned j = 0; j < 4; ++j) {
        const PaulaChannel& channel = machine.PaulaChannels[j];
        // Volume keeps only its low 16 bits, zero-extended, so 0x12345 would show as $002345.
        const uint32_t rows[4] = {LoadShared(channel.Address), LoadShared(channel.CurrentLength),
                                  LoadShared(channel.Period), uint32_t(uint16_t(LoadShared(channel.Volume)))};
        // Every row is masked to 24 bits and shown as six digits: an address of 0x01234567 appears
        // as " $234567".
        for (unsigned r = 0; r < 4; ++r) data.Texts[4 * j + r] = DevelopHex(rows[r] & 0xFFFFFF, 6);
    }
    data.Texts[16] = DevelopHex(LoadShared(machine.Dmacon), 4);
    data.Texts[17] = DevelopHex(LoadShared(machine.Adkcon), 4);
    // The mute boxes go to the host as 1 or 0 on every refresh, so clearing a box unmutes its
    // channel at the next tick.
    for (unsigned j = 0; j < 4; ++j) StoreShared(host.ChannelMute[j], data.Mute[j] ? 1 : 0);
    RefreshDevelopFilter(data, mixer.FilterEnabled, mixer.FilterCutoff, mixer.FilterResonance);
    // The 7 Voice box only mirrors the word at VoiceModeWord, ticked when it is nonzero; nothing
    // here writes it back to the machine.
    data.SevenVoice = LoadShared(machine.MainRam[VoiceModeWord]) != 0;
}

PaulaDevelopDialog::PaulaDevelopDialog(const EmuMachine& machine, PluginHostInfo& host, PaulaMixer& mixer)
    : DevelopWindow(TemplateId, QString("%1 Replay - Develop Infos").arg(mixer.Member().Name), RefreshMs),
      Machine(machine), Host(host), Mixer(mixer) {
    auto* column = new QVBoxLayout(this);

    auto* channels = new QGroupBox("Paula Channels", this);
    auto* grid = new QGridLayout(channels);
    const char* rows[4] = {"Start:", "Len:", "Period:", "Volume:"};
    for (int r = 0; r < 4; ++r) grid->addWidget(new QLabel(rows[r], channels), r + 1, 0);
    for (int j = 0; j < 4; ++j) {
        grid->addWidget(new QLabel(QString("Chan.%1").arg(j), channels), 0, j + 1);
        for (int r = 0; r < 4; ++r) {
            Fields[4 * j + r] = DevelopField(FirstChannelField + 4 * j + r, channels);
            grid->addWidget(Fields[4 * j + r], r + 1, j + 1);
        }
        MuteBoxes[j] = DevelopBox(FirstMuteBox + j, "Off", channels);
        grid->addWidget(MuteBoxes[j], 5, j + 1);
    }
    grid->addWidget(new QLabel("DMACON:", channels), 6, 0);
    Fields[16] = DevelopField(DmaconField, channels);
    grid->addWidget(Fields[16], 6, 1);
    grid->addWidget(new QLabel("ADKCON:", channels), 6, 2);
    Fields[17] = DevelopField(AdkconField, channels);
    grid->addWidget(Fields[17], 6, 3);
    // Only members with SevenVoice get this box; ReadControls and WriteControls test the pointer
    // for null before touching it.
    if (mixer.Member().SevenVoice) {
        SevenVoice = DevelopBox(SevenVoiceBox, "7 Voice", channels);
        grid->addWidget(SevenVoice, 6, 4);
    }
    column->addWidget(channels);

    auto* filter = new QGroupBox("Filter", this);
    auto* filterGrid = new QGridLayout(filter);
    // The sliders start from the mixer's current settings, read with LoadShared because the audio
    // thread uses the same fields.
    Filter = std::make_unique<DevelopFilterControls>(filter, filterGrid, 0, LoadShared(mixer.FilterEnabled),
                                                     LoadShared(mixer.FilterCutoff),
                                                     LoadShared(mixer.FilterResonance));
    column->addWidget(filter);

    SizeToTemplate(261, 181);
}

PaulaDevelopData PaulaDevelopDialog::ReadControls() const {
    PaulaDevelopData data;
    // Only the DevelopFilterData base is assigned here; the texts, mutes and 7 Voice state come
    // from the lines below.
    static_cast<DevelopFilterData&>(data) = Filter->Read();
    for (size_t i = 0; i < Fields.size(); ++i) data.Texts[i] = Fields[i]->text().toStdString();
    for (size_t j = 0; j < 4; ++j) data.Mute[j] = MuteBoxes[j]->isChecked();
    data.SevenVoice = SevenVoice != nullptr && SevenVoice->isChecked();
    return data;
}

void PaulaDevelopDialog::WriteControls(const PaulaDevelopData& data) {
    for (size_t i = 0; i < Fields.size(); ++i) SetDevelopText(Fields[i], data.Texts[i]);
    for (size_t j = 0; j < 4; ++j) MuteBoxes[j]->setChecked(data.Mute[j]);
    Filter->Write(data);
    if (SevenVoice != nullptr) SevenVoice->setChecked(data.SevenVoice);
}

void PaulaDevelopDialog::Refresh() {
    // Reading the controls first lets the user's mute and filter changes reach the host and mixer
    // before the texts are overwritten.
    PaulaDevelopData data = ReadControls();
    RefreshPaulaDevelop(data, Machine, Host, Mixer);
    WriteControls(data);
}
