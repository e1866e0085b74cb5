/*
 * Builds the develop window for the STE DMA sound registers and the output filter, and refreshes
 * it on a timer. Each Refresh reads the controls into a DmaDevelopData, lets RefreshDmaDevelop
 * replace the four register texts and pass the filter part to RefreshDevelopFilter with the
 * mixer's filter fields, then writes everything back to the controls.
 */
#include "plugins/tsd/DmaDevelopDialog.h"

#include "machine/EmuMachine.h"
#include "platform/win/SharedField.h"
#include "plugins/tsd/DmaMixer.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// A 24-bit address from its three register bytes, read one by one.
uint32_t RegisterAddress(const uint8_t* registers, uint32_t high) {
    // The three bytes sit two apart (high, high + 2, high + 4); for example 0x01, 0x23 and 0x45
    // give 0x012345.
    return uint32_t(LoadShared(registers[high])) << 16 | uint32_t(LoadShared(registers[high + 2])) << 8 |
           LoadShared(registers[high + 4]);
}

} // namespace

void RefreshDmaDevelop(DmaDevelopData& data, const EmuMachine& machine, DmaMixer& mixer) {
    const uint8_t* registers = machine.DmaRegisters;
    // Addresses are shown as six hex digits (24 bits), and the control and mode bytes as two.
    data.Texts[0] = DevelopHex(RegisterAddress(registers, dma::FrameStartHigh), 6);
    data.Texts[1] = DevelopHex(RegisterAddress(registers, dma::FrameEndHigh), 6);
    data.Texts[2] = DevelopHex(LoadShared(registers[dma::Control]), 2);
    data.Texts[3] = DevelopHex(LoadShared(registers[dma::Mode]), 2);
    RefreshDevelopFilter(data, mixer.FilterEnabled, mixer.FilterCutoff, mixer.FilterResonance);
}

DmaDevelopDialog::DmaDevelopDialog(const EmuMachine& machine, DmaMixer& mixer)
    : DevelopWindow(TemplateId, "TSD Replay - Develop Infos", RefreshMs), Machine(machine), Mixer(mixer) {
    auto* column = new QVBoxLayout(this);
    auto* sound = new QGroupBox("DMA Sound", this);
    auto* grid = new QGridLayout(sound);
    const char* labels[4] = {"DMA FrameStart:", "DMA FrameEnd:", "DMA Control:", "DMA ModeControl:"};
    for (int i = 0; i < 4; ++i) {
        // Two label and field pairs share a row: i = 3 goes to row 1, with its label in column 2
        // and its field in column 3.
        grid->addWidget(new QLabel(labels[i], sound), i / 2, 2 * (i % 2));
        Fields[i] = DevelopField(FieldIds[i], sound);
        grid->addWidget(Fields[i], i / 2, 2 * (i % 2) + 1);
    }
    column->addWidget(sound);

    auto* filterGrid = new QGridLayout;
    Filter = std::make_unique<DevelopFilterControls>(this, filterGrid, 0, LoadShared(mixer.FilterEnabled),
                                                     LoadShared(mixer.FilterCutoff),
                                                     LoadShared(mixer.FilterResonance));
    column->addLayout(filterGrid);
    SizeToTemplate(281, 105);
}

DmaDevelopData DmaDevelopDialog::ReadControls() const {
    DmaDevelopData data;
    // Assigning through the base reference sets only the filter part and leaves Texts empty.
    static_cast<DevelopFilterData&>(data) = Filter->Read();
    for (size_t i = 0; i < Fields.size(); ++i) data.Texts[i] = Fields[i]->text().toStdString();
    return data;
}

void DmaDevelopDialog::WriteControls(const DmaDevelopData& data) {
    for (size_t i = 0; i < Fields.size(); ++i) SetDevelopText(Fields[i], data.Texts[i]);
    Filter->Write(data);
}

void DmaDevelopDialog::Refresh() {
    // The controls are read first so that the filter values the user set survive the write-back.
    DmaDevelopData data = ReadControls();
    RefreshDmaDevelop(data, Machine, Mixer);
    WriteControls(data);
}
